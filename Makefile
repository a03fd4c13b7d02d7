BUILD ?= build
PYTHON := /usr/bin/python3
JOBS ?= $(shell nproc)

.PHONY: deps configure build test bench run clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	VESK_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) -m pytest -q tests

bench: build
	@bash scripts/install-deps --bench
	@for b in bench/*.py; do [ -e "$$b" ] || continue; VESK_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) "$$b" || exit 1; done
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] || continue; "$$b" || exit 1; done

run: build
	@cd $(BUILD)/python && $(PYTHON) -c "import _vesk; _vesk.run_tui()"

clean:
	rm -rf $(BUILD)
