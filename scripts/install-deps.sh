#!/usr/bin/env bash
# Installs the Debian packages one job needs, when they are missing.
#   scripts/install-deps.sh build [PACKAGE...]   building the programs (make run, make build)
#   scripts/install-deps.sh test [PACKAGE...]    everything the tests and their builds use
#   scripts/install-deps.sh bench [PACKAGE...]   the programs and the benchmarks
# Packages named after the job are wanted too (make bench asks for strace).
# As root it uses apt-get; otherwise it names the packages and stops.
set -euo pipefail

# The programs need a compiler and CMake only: the console library reads the terminal database
# itself, and the entries of the common terminals come with Debian's essential ncurses-base.
build=(cmake ninja-build g++ make)
# GoogleTest, libvterm for the end-to-end tests, the system's terminfo library the terminal
# database reader is checked against, the tools the tests run (clang-format, man, tmux, less,
# lintian, dpkg-shlibdeps), clang and its sanitizer run-times for the fuzz targets.
test=("${build[@]}" pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
      libncurses-dev ncurses-bin ncurses-term clang-format less tmux man-db clang
      libclang-rt-14-dev dpkg-dev lintian)
bench=("${build[@]}" pkg-config libbenchmark-dev libvterm-dev less valgrind)

job=${1:-}
case $job in
  build) packages=("${build[@]}") ;;
  test) packages=("${test[@]}") ;;
  bench) packages=("${bench[@]}") ;;
  *) echo "usage: $0 build|test|bench [PACKAGE...]" >&2; exit 2 ;;
esac
shift
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
