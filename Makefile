# The two commands of the README, and the helpers around them.
#   make run    install what building needs, build (Release), show the sample text in the viewer
#   make test   install what is missing, check the format, lint, build every target with g++
#               and with clang++, run every test (g++ normal and sanitizer builds, clang build),
#               replay the fuzz corpora and run each benchmark once, briefly
#   make bench  build (Release) with the benchmarks, then the viewer against the pager side by
#               side, timed and in instructions, then the micro-benchmarks
#   make lint   clang-tidy (.clang-tidy) and include-what-you-use over the library, the programs,
#               support/ and tools/
#   make test-clang   the clang++ build of every target in build-clang/ and the tests on it
# The normal build (make build, run, install, package) builds the programs only, and needs no
# test package; test and bench add the tests and the benchmarks to it.

BUILD      ?= build
BENCH_ROUNDS ?= 5
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 6
WERROR     ?= $(if $(CI),ON,OFF)
PREFIX     ?= /usr/local
GENERATOR  := -G Ninja
CONFIGURE  := -DWARNINGS_AS_ERRORS=$(WERROR)
# More options for the normal build's configure step; the cache keeps them for later builds.
BUILD_OPTIONS ?=

.PHONY: all build asan run test test-normal test-asan deps build-deps format format-check clean \
        install uninstall package fuzz fuzz-build fuzz-replay bench screenshots
.PHONY: clang clang-configure test-clang lint bench-once

all: build

# Everything the tests need; build-deps only what building the programs needs.
deps:
	@scripts/install-deps.sh test

build-deps:
	@scripts/install-deps.sh build

build: build-deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE) \
	  $(BUILD_OPTIONS) >/dev/null
	@cmake --build $(BUILD)

asan:
	@cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON \
	  -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=OFF $(CONFIGURE) >/dev/null
	@cmake --build $(ASAN_BUILD)

# Every target but the fuzz targets, built by clang++ (Release, no sanitizers): its warnings
# are not g++'s (-Wconversion takes in -Wsign-conversion). Its compile commands serve the lint.
clang-configure: deps
	@cmake -S . -B $(CLANG_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON $(CONFIGURE) >/dev/null

clang: clang-configure
	@cmake --build $(CLANG_BUILD)

run: build
	@cd samples && $(abspath $(BUILD))/bin/read WELCOME.TXT

# Fuzz targets (clang, libFuzzer, ASan + UBSan) in their own build directory.
fuzz-build:
	@cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DENABLE_FUZZING=ON -DBUILD_TESTING=OFF \
	  -DBUILD_BENCHMARKS=OFF $(CONFIGURE) >/dev/null
	@cmake --build $(FUZZ_BUILD)

# Each target for FUZZ_SECONDS, FUZZ_JOBS targets side by side.
fuzz: fuzz-build
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Each target once over its corpus in fuzz/corpus: the regression run.
fuzz-replay: fuzz-build
	@fuzz/replay.sh $(FUZZ_BUILD)

# The side-by-side driver first (strace counts the demo's write calls; without it the driver
# says so and goes on), then the instructions per key under valgrind, then every
# micro-benchmark. Figures only: nothing fails on a time.
bench:
	@scripts/install-deps.sh bench strace || scripts/install-deps.sh bench
	@$(MAKE) --no-print-directory build BUILD_OPTIONS=-DBUILD_BENCHMARKS=ON
	@$(BUILD)/bin/bench_driver --read $(BUILD)/bin/read --boxdemo $(BUILD)/bin/boxdemo \
	  --rounds $(BENCH_ROUNDS) --work $(BUILD)/bench-work
	@$(BUILD)/bin/bench_instructions --read $(BUILD)/bin/read --work $(BUILD)/bench-work
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] || continue; \
	  echo; echo "== $$(basename $$b)"; "$$b" || exit 1; done

# Each benchmark once, for a moment, to show it still runs: one round of the driver with a
# few keys and no idle measure, each micro-benchmark for a minimal time. No valgrind, and
# nothing is judged on a figure; a benchmark that fails, or a driver that reports a problem
# (a program that did not show or end as it should), fails this.
bench-once:
	@$(MAKE) --no-print-directory build BUILD_OPTIONS="-DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON"
	@$(BUILD)/bin/bench_driver --read $(BUILD)/bin/read --boxdemo $(BUILD)/bin/boxdemo \
	  --rounds 1 --idle-seconds 0 --keys Down:2,PgDn:1 --startup-quiet-ms 300 \
	  --key-quiet-ms 50 --work $(BUILD)/bench-work > $(BUILD)/bench-once.log 2>&1; \
	  status=$$?; \
	  if [ $$status -ne 0 ] || grep -E '^problem:|FAILED' $(BUILD)/bench-once.log; then \
	    cat $(BUILD)/bench-once.log; echo "bench_driver: FAILED (status $$status)"; exit 1; fi
	@echo "bench_driver: one round ran"
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] || continue; \
	  "$$b" --benchmark_min_time=0.001 > $(BUILD)/bench-once.log 2>&1 || \
	  { cat $(BUILD)/bench-once.log; echo "$$(basename $$b): FAILED"; exit 1; }; \
	  echo "$$(basename $$b): ran"; done

# The README's pictures (docs/screenshots/*.svg) made again from the programs as they draw
# now; a test fails while a committed picture differs. The tool runs on the end-to-end
# harness, so this configures the tests too.
screenshots: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE) \
	  -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(BUILD) --target screenshots
	@$(BUILD)/bin/screenshots --write docs/screenshots

format-check:
	@files=$$(git ls-files '*.cpp' '*.h'); \
	  if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

lint: clang-configure
	@scripts/lint.sh $(CLANG_BUILD)

test-asan: asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j$$(nproc)

test-clang: clang
	@cd $(CLANG_BUILD) && ctest --output-on-failure -j$$(nproc)

test-normal:
	@$(MAKE) --no-print-directory build BUILD_OPTIONS="-DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON"
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# The normal build's test run comes last, so the last line is its summary.
test: deps format-check
	@$(MAKE) --no-print-directory lint
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory fuzz-replay
	@$(MAKE) --no-print-directory test-clang
	@$(MAKE) --no-print-directory bench-once
	@$(MAKE) --no-print-directory test-normal

# install records what it put in place in $(BUILD)/installed-files.txt and in
# $(PREFIX)/share/doc/pc-text-programs/installed-files.txt; uninstall removes exactly that
# (files changed since then stay), and the directories the install made: the last install from
# $(BUILD), or with PREFIX given, the last install into PREFIX. Paths go to the scripts quoted,
# so a blank or a quote in them is theirs.
shell_quote = '$(subst ','\'',$(1))'

install: build
	@scripts/install.sh $(call shell_quote,$(BUILD)) $(call shell_quote,$(PREFIX))

# What a program built on the installed console library needs besides the compiler: pkg-config.
install: install-deps
.PHONY: install-deps
install-deps: build-deps
	@scripts/install-deps.sh install

uninstall:
	@scripts/uninstall.sh $(call shell_quote,$(BUILD)) \
	  $(if $(filter file,$(origin PREFIX)),,$(call shell_quote,$(PREFIX)))

package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD)
