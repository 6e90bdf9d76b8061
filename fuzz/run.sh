#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, several side by side, and prints each one's
# figures. Usage: fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET PARALLEL_TARGETS
# Each target starts from its seed corpus (fuzz/corpus/<name>) copied into a working corpus
# under BUILD_DIR/fuzz-work/<name>, so the repository's corpus stays small; crashing inputs
# land in BUILD_DIR/fuzz-work/<name>/artifacts. Exits 1 when any target found a fault.
set -euo pipefail

build=${1:?build directory}
seconds=${2:-60}
parallel=${3:-6}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
mkdir -p "$work"

run_one() {
  local binary=$1 seconds=$2 here=$3 work=$4
  local name; name=$(basename "$binary"); name=${name%_fuzz}
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  [ -d "$here/corpus/$name" ] && cp -n "$here/corpus/$name"/* "$dir/corpus/" 2>/dev/null || true
  local options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1
                 -artifact_prefix="$dir/artifacts/")
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  [ -f "$here/$name.options" ] && read -r -a extra < "$here/$name.options" && options+=("${extra[@]}")
  if "$binary" "${options[@]}" "$dir/corpus" > "$dir/log" 2>&1; then
    echo "$name: ok"
  else
    echo "$name: FAULT FOUND (see $dir/log and $dir/artifacts)"
  fi
}
export -f run_one

binaries=("$build"/fuzz/*_fuzz)
[ -x "${binaries[0]}" ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
printf '%s\n' "${binaries[@]}" |
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$here" "$work" |
  tee "$work/summary"

# The figures of each run: executions, coverage, features, corpus size.
for binary in "${binaries[@]}"; do
  name=$(basename "$binary"); name=${name%_fuzz}
  log="$work/$name/log"
  done_line=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed 's/^#[0-9]* *[A-Z]* *//' || true)
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  echo "$name: ${execs:-?} executions; ${done_line:-no figures}"
done
! grep -q 'FAULT FOUND' "$work/summary"
