#!/usr/bin/env bash
# Installs the Debian packages one job needs, when they are missing.
#   scripts/install-deps.sh build [PACKAGE...]   building the programs (make run, make build)
#   scripts/install-deps.sh install [PACKAGE...] make install: building, and what a program
#                                                built on the installed library uses
#   scripts/install-deps.sh test [PACKAGE...]    everything the tests and their builds use
#   scripts/install-deps.sh bench [PACKAGE...]   the programs and the benchmarks
# Packages named after the job are wanted too (make bench asks for strace).
# As root it uses apt-get; otherwise it names the packages and stops.
set -euo pipefail

# The programs need a compiler and CMake only: the console library reads the terminal database
# itself, and the entries of the common terminals come with Debian's essential ncurses-base.
build=(cmake ninja-build g++ make)
# GoogleTest, libvterm for the end-to-end tests, Google Benchmark (make test builds and runs
# the benchmarks once), the system's terminfo library the terminal database reader is checked
# against, the tools the tests run (clang-format, man, tmux, less, lintian, dpkg-shlibdeps),
# clang for the second build of everything and, with its sanitizer run-times, the fuzz
# targets, the linters (clang-tidy, include-what-you-use), and the locale sources the tests'
# locales are made from.
test=("${build[@]}" pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
      libncurses-dev ncurses-bin ncurses-term clang-format less tmux man-db clang
      libclang-rt-14-dev clang-tidy iwyu dpkg-dev lintian locales)
# Locales the tests type in, as "source charset name (as locale -a lists it)": en_US in the
# character set Debian makes it in, ISO-8859-1, under its short and its full name.
test_locales=("en_US ISO-8859-1 en_US en_US" "en_US ISO-8859-1 en_US.ISO-8859-1 en_US.iso88591")
bench=("${build[@]}" pkg-config libbenchmark-dev libvterm-dev less valgrind)
# A program of its own on the installed console library is built with CMake or pkg-config.
install=("${build[@]}" pkg-config)

job=${1:-}
case $job in
  build) packages=("${build[@]}") ;;
  test) packages=("${test[@]}") ;;
  bench) packages=("${bench[@]}") ;;
  install) packages=("${install[@]}") ;;
  *) echo "usage: $0 build|test|bench|install [PACKAGE...]" >&2; exit 2 ;;
esac
shift
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

[ "$job" = test ] || exit 0
for entry in "${test_locales[@]}"; do
  read -r source charset name listed <<<"$entry"
  locale -a 2>/dev/null | grep -qx "$listed" && continue
  if [ "$(id -u)" -eq 0 ]; then
    echo "Making the locale $name ($charset)"
    localedef -i "$source" -f "$charset" "$name"
  else
    echo "The locale $name is missing; make it with:" >&2
    echo "  sudo localedef -i $source -f $charset $name" >&2
    exit 1
  fi
done
