# Every task of the project: `make run` and `make test` also install what is missing.
BUILD ?= build
ASAN_BUILD ?= build-asan
COVERAGE_BUILD ?= build-coverage
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
JOBS ?= $(shell nproc)

.PHONY: run test deps build bench asan fuzz package clean format format-check lint coverage

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD)/bin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE oracle

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLARINE_SANITIZE=ON -DPELLARINE_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE oracle

# Every libFuzzer harness under fuzz/ for FUZZ_SECONDS each; fails on any finding.
fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARINE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@scripts/install-deps --bench
	bench/run-all $(BUILD)

# A Debian package of the program with its files, desktop entry and icon.
package: build
	cmake --build $(BUILD) --target package

# The C++ sources under version control; fixtures and build folders are not ours to format.
SOURCES = git ls-files -z -- '*.cpp' '*.h'

# Formats every source in place with the repository's .clang-format.
format:
	@scripts/install-deps --lint
	$(SOURCES) | xargs -0 clang-format -i

# Fails when a source is not formatted as .clang-format says, naming the files.
format-check:
	@scripts/install-deps --lint
	@$(SOURCES) | xargs -0 -n 16 -P $(JOBS) sh -c 'status=0; for f; do \
	  clang-format --dry-run -Werror "$$f" 2>/dev/null || { echo "not formatted: $$f"; status=1; }; \
	  done; exit $$status' sh || { echo "Run 'make format' to format them."; exit 1; }

# clang-tidy with the repository's .clang-tidy over every source the build compiles (the build
# exports compile_commands.json and the generated Qt headers), then the format check.
lint: build
	@scripts/install-deps --lint
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) -extra-arg=-Wno-unknown-warning-option \
	  '^$(CURDIR)/(?!build[^/]*/)'
	$(MAKE) --no-print-directory format-check

# Line coverage of the tests, per module, in a build folder of its own. A tool to find untested
# paths with: failing tests do not stop the report and nothing checks its figures. The counters
# are updated atomically because the engines run parts of large files on threads.
COVERAGE_FLAGS = --coverage -fprofile-update=atomic
coverage: deps
	@scripts/install-deps --coverage
	cmake -S . -B $(COVERAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLARINE_BUILD_BENCH=OFF \
	  -DCMAKE_C_FLAGS="$(COVERAGE_FLAGS)" -DCMAKE_CXX_FLAGS="$(COVERAGE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS=--coverage
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	-cd $(COVERAGE_BUILD) && ctest -j $(JOBS) -LE oracle
	mkdir -p $(COVERAGE_BUILD)/coverage
	gcovr --root . --object-directory $(COVERAGE_BUILD) -j $(JOBS) --gcov-ignore-parse-errors \
	  --exclude-directories '$(COVERAGE_BUILD)/CMakeFiles/' \
	  --exclude 'tests/' --exclude 'bench/' --exclude 'fuzz/' --exclude '$(COVERAGE_BUILD)/' \
	  --html-details $(COVERAGE_BUILD)/coverage/index.html --json-summary $(COVERAGE_BUILD)/coverage/summary.json
	@scripts/coverage-by-module $(COVERAGE_BUILD)/coverage/summary.json
	@echo "Per-file report: $(COVERAGE_BUILD)/coverage/index.html"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(COVERAGE_BUILD) $(FUZZ_BUILD)
