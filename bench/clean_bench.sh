#!/usr/bin/env bash
# Cleans a generated tree of 100,000 small files in 1,000 folders and prints
# the cleaner's report, its wall time and the peak resident memory (GNU time).
#   bench/clean_bench.sh      (TALVO_CLEAN_BENCH names another talvo-clean-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_CLEAN_BENCH:-$here/../build/talvo-clean-bench}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings (no exclusions) and the data-folder rows stay in the work folder.
export LOCALAPPDATA="$work/data" HOME="$work/home" TMPDIR="$work"
mkdir -p "$work/tree" "$work/home"

"$bench" make "$work/tree" 1000 100
sync
/usr/bin/time -f 'wall %e s, peak %M KiB' "$bench" clean "$work/tree"
left=$(find "$work/tree" -mindepth 1 | wc -l)
echo "entries left in the tree: $left"
