# Short commands. `make example` and `make test` work on a fresh machine: they install the
# build tools when they are missing, configure, build and run.

JOBS ?= 2
EXAMPLE ?= typical
# Debian's interpreter: the one python3-xarray, python3-netcdf4 and python3-matplotlib serve.
PYTHON ?= /usr/bin/python3
FUZZ_SECONDS ?= 180
EXAMPLE_DIR := build/example/$(EXAMPLE)

.PHONY: all example test test-release test-asan test-fuzz test-python fuzz fuzz-build bench \
  baselines deps clean format

all: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

deps:
	@./tools/ensure-deps

# Builds only the program (not the tests), runs the example deck in a scratch directory and
# plots its solutions.
example: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target kestralund
	rm -rf $(EXAMPLE_DIR)
	mkdir -p $(EXAMPLE_DIR)
	cp examples/$(EXAMPLE)/* $(EXAMPLE_DIR)/
	cd $(EXAMPLE_DIR) && ../../release/kestralund
	@echo "--- files in $(EXAMPLE_DIR):"
	@ls -l $(EXAMPLE_DIR)
	$(PYTHON) python/bin/kestralund-plot $(EXAMPLE_DIR)
	@echo "--- the results are in $(EXAMPLE_DIR) (docs/outputs.md describes every file)"

test-release: all
	ctest --preset release

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

# The reader targets built with libFuzzer (clang); their tests run each for a few seconds on
# its seed corpus.
fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

test-fuzz: fuzz-build
	ctest --preset fuzz

# The Python package's tests, with the release build of the program.
test-python: all
	KESTRALUND_BIN=$(CURDIR)/build/release/kestralund $(PYTHON) -m pytest -q python/tests

test: test-release test-asan test-fuzz test-python

# Fuzzes every reader for FUZZ_SECONDS each (make fuzz FUZZ_SECONDS=600); inputs found are kept
# in build/fuzz/fuzz/corpus, an input that breaks a reader in build/fuzz/fuzz/artifacts.
fuzz: fuzz-build
	sh fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Stores new output baselines (tests/baselines/expected) from the release build. Only for a
# change that is meant to alter output: commit the new baselines on their own and say why.
baselines: all
	sh tests/baselines/check.sh $(CURDIR)/build/release/kestralund --regenerate

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	sh bench/run.sh build/bench/bench

format:
	find src app tests bench fuzz -name '*.[ch]pp' | xargs clang-format -i

clean:
	rm -rf build
