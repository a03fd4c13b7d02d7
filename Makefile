PYTHON := /usr/bin/python3
JOBS ?= $(shell nproc)

# SANITIZE=address or SANITIZE=thread: build into build-<sanitizer> with that sanitizer and let
# `make test` run the C++ test programs (ctest) under it. pytest is left out there: a sanitized
# extension module cannot be loaded into the stock interpreter. Under thread, the test programs
# get scripts/tsan_clocklock_shim.c preloaded (see there: a gap of GCC 12's runtime).
#   make test SANITIZE=thread JOBS=4
SANITIZE ?=
TEST_ENV :=
ifeq ($(SANITIZE),)
BUILD ?= build
SANITIZE_CMAKE :=
else
BUILD ?= build-$(SANITIZE)
SANITIZE_FLAGS := -fsanitize=$(SANITIZE) -fno-omit-frame-pointer
SANITIZE_CMAKE := -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$(SANITIZE) -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$(SANITIZE) \
	-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=$(SANITIZE)
ifeq ($(SANITIZE),thread)
TSAN_SHIM := $(abspath $(BUILD))/tsan_clocklock_shim.so
TEST_ENV := LD_PRELOAD=$(TSAN_SHIM)
endif
endif

.PHONY: deps configure build test bench run clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) $(SANITIZE_CMAKE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
ifeq ($(SANITIZE),thread)
	@cc -shared -fPIC -O2 scripts/tsan_clocklock_shim.c -o $(TSAN_SHIM)
endif
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure --timeout 600 -j $(JOBS)
ifeq ($(SANITIZE),)
	VESK_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) -m pytest -q tests
endif

bench: build
	@bash scripts/install-deps --bench
	@for b in bench/*.py; do [ -e "$$b" ] || continue; VESK_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) "$$b" || exit 1; done
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] || continue; "$$b" || exit 1; done

run: build
	@cd $(BUILD)/python && $(PYTHON) -c "import _vesk; _vesk.run_tui()"

clean:
	rm -rf $(BUILD)
