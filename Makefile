# The two commands of the README: `make run` and `make test`. Both set the
# machine up first (idempotent), then build.
PRESET ?= dev

.PHONY: setup build run test bench format

setup:
	./scripts/setup

build: setup
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	./build/$(PRESET)/bin/quillvoce

test: setup
	./scripts/run-tests

bench: setup
	./scripts/run-benchmarks

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# The fuzzers for FUZZ_SECONDS each; what they find is kept outside the checkout for the next run, and
# the line coverage of the fuzzed sources by all of it is reported at the end.
FUZZ_SECONDS ?= 300
FUZZ_CORPUS ?= $(HOME)/.cache/quillvoce/fuzz-corpus
.PHONY: fuzz
fuzz: setup
	./scripts/run-fuzzers $(FUZZ_SECONDS) $(FUZZ_CORPUS)
	./scripts/fuzz-coverage $(FUZZ_CORPUS)

# 1,000 dictations in a row through the running program (the test command runs 50); QUILLVOCE_SOAK_SEED
# repeats the random moments of an earlier run.
.PHONY: soak
soak: setup
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target soak_tests
	QUILLVOCE_SOAK_DICTATIONS=$${QUILLVOCE_SOAK_DICTATIONS:-1000} scripts/ci/with-desktop scripts/ci/with-pulseaudio \
	  ./build/$(PRESET)/tests/integration/soak_tests
