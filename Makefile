PYTHON := /usr/bin/python3
JOBS ?= $(shell nproc)

# SANITIZE=address or SANITIZE=thread: build into build-<sanitizer> with that sanitizer and let
# `make test` run the C++ test programs (ctest) under it. pytest is left out there: a sanitized
# extension module cannot be loaded into the stock interpreter. Under address, the
# UndefinedBehaviorSanitizer runs too, and either one stops the program at its first finding.
# Under thread, the test programs get scripts/tsan_clocklock_shim.c preloaded (see there: a gap
# of GCC 12's runtime).
#   make test SANITIZE=thread JOBS=4
SANITIZE ?=
TEST_ENV :=
ifeq ($(SANITIZE),)
BUILD ?= build
SANITIZE_CMAKE :=
else
BUILD ?= build-$(SANITIZE)
ifeq ($(SANITIZE),address)
SANITIZERS := address,undefined
SANITIZE_FLAGS := -fsanitize=$(SANITIZERS) -fno-sanitize-recover=all -fno-omit-frame-pointer
TEST_ENV := UBSAN_OPTIONS=print_stacktrace=1
else
SANITIZERS := $(SANITIZE)
SANITIZE_FLAGS := -fsanitize=$(SANITIZERS) -fno-omit-frame-pointer
endif
# The sanitizer runtime makes the program's dlopen calls, so the loader looks for the highlighting
# library from the runtime: only an RPATH of the program (not the newer RUNPATH) serves that search.
SANITIZE_CMAKE := -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$(SANITIZERS) -Wl,--disable-new-dtags" \
	-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$(SANITIZERS) -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=$(SANITIZERS)
ifeq ($(SANITIZE),thread)
TSAN_SHIM := $(abspath $(BUILD))/tsan_clocklock_shim.so
TEST_ENV := LD_PRELOAD=$(TSAN_SHIM)
endif
endif

# `make fuzz`: every fuzz target (fuzz/*_fuzz.cpp) built with clang-19 and libFuzzer in build-fuzz,
# then run for FUZZ_SECONDS each on its seed corpus, ending with a line per target: executions,
# coverage and findings. What a run adds to the corpus stays in build-fuzz/corpus; a failing input
# is written to build-fuzz/crashes.
FUZZ_SECONDS ?= 600
FUZZ_BUILD := build-fuzz
FUZZ_CMAKE := -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DVESK_FUZZ=ON

.PHONY: deps configure build test bench fuzz run clean

deps:
	@bash scripts/install-deps

# TESTS=OFF leaves out the test programs, benchmarks and corpus replays (the wheel build does).
# `make run` keeps them in the configuration but builds only the module and the library it
# loads, so the folder serves `make run` and `make test` alike without configuring it again.
TESTS ?= ON

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) -DVESK_TESTS=$(TESTS) \
	  $(SANITIZE_CMAKE) >/dev/null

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
	@VESK_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) scripts/bench_summary.py bench/*_bench.py \
	  $(wildcard $(BUILD)/bench/*_bench)

fuzz:
	@bash scripts/install-deps --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) $(FUZZ_CMAKE) >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	@$(PYTHON) scripts/fuzz_summary.py $(FUZZ_BUILD) $(FUZZ_SECONDS) fuzz/corpus/*/

run: configure
	@cmake --build $(BUILD) --target _vesk -j $(JOBS)
	@cd $(BUILD)/python && $(PYTHON) -c "import _vesk; _vesk.run_tui()"

clean:
	rm -rf $(BUILD)
