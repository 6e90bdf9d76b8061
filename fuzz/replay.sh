#!/usr/bin/env bash
# Runs every fuzz target once over each input of its corpus (fuzz/corpus/<name>), so a fault
# that fuzzing once found shows again as a failure. Usage: fuzz/replay.sh BUILD_DIR
set -euo pipefail

build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for binary in "$build"/fuzz/*_fuzz; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary"); name=${name%_fuzz}
  inputs=("$here/corpus/$name"/*)
  if [ ! -e "${inputs[0]}" ]; then
    echo "fuzz-replay $name: no corpus" >&2; status=1; continue
  fi
  if "$binary" "${inputs[@]}" > "$build/fuzz/$name.replay.log" 2>&1; then
    echo "fuzz-replay $name: ${#inputs[@]} inputs passed"
  else
    echo "fuzz-replay $name: FAILED" >&2
    tail -40 "$build/fuzz/$name.replay.log" >&2
    status=1
  fi
done
exit $status
