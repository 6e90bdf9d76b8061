# The two commands of the README, and the helpers around them.
#   make run    install what building needs, build (Release), show the sample text in the viewer
#   make test   install what is missing, build, run every test (normal and sanitizer builds)
#   make bench  build (Release) with the benchmarks, then the viewer against the pager side by
#               side, timed and in instructions, then the micro-benchmarks
# The normal build (make build, run, install, package) builds the programs only, and needs no
# test package; test and bench add the tests or the benchmarks to it.

BUILD      ?= build
BENCH_ROUNDS ?= 5
ASAN_BUILD ?= build-asan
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

test-asan: asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j$$(nproc)

test-normal:
	@$(MAKE) --no-print-directory build BUILD_OPTIONS=-DBUILD_TESTING=ON
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# The normal build's test run comes last, so the last line is its summary.
test: deps format-check
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory fuzz-replay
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
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
