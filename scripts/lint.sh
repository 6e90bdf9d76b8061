#!/usr/bin/env bash
# The linters over the library, the programs, support/ and tools/, from the compile commands
# of a configured build: clang-tidy with the checks of .clang-tidy, and include-what-you-use
# for includes that nothing uses (.iwyu.imp). Both run on all processors; every finding is
# printed, and any fails the run (status 1).
#   scripts/lint.sh BUILD_DIR
set -uo pipefail

build=${1:?build directory with compile_commands.json}
cd "$(dirname "$0")/.."
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json" >&2; exit 2; }
mapfile -t sources < <(git ls-files 'console/*.cpp' 'read/*.cpp' 'boxdemo/*.cpp' 'support/*.cpp' \
                                    'tools/*.cpp')
jobs=$(nproc)
status=0

# clang-tidy prints "N warnings generated." for what its header filter hides: not findings.
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
  grep -v '^[0-9]* warnings\? generated\.$'
[ "${PIPESTATUS[1]}" -eq 0 ] || status=1

# Only the includes to remove (and anything that does not compile) count: what it would add
# names a libstdc++ header for every name a file takes through another header.
unused=$(iwyu_tool -p "$build" -o clang -j "$jobs" "${sources[@]}" -- \
           -Xiwyu --no_fwd_decls -Xiwyu --mapping_file="$PWD/.iwyu.imp" 2>&1 |
         grep -E 'error:|fatal' | grep -v "error: add '")
if [ -n "$unused" ]; then
  echo "$unused"
  echo "lint: remove the includes named superfluous (or mark a needed one // IWYU pragma: keep)"
  status=1
fi

if [ $status -eq 0 ]; then
  echo "lint: clang-tidy and include-what-you-use clean over ${#sources[@]} files"
fi
exit $status
