#!/usr/bin/env bash
# Cleans a generated tree of 100,000 old small files in 1,000 folders while
# 300 processes of the bench run (each holding one file of the tree open, so
# the clean reads 300 processes' descriptors and maps), and times `rm -rf` on
# a tree of the same shape. Prints both wall times and their ratio (goal:
# at most 1.3), the cleaner's report and its peak resident memory (GNU time).
#   bench/clean_bench.sh      (TALVO_CLEAN_BENCH names another talvo-clean-bench,
#                              PROCESSES another number of processes)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_CLEAN_BENCH:-$here/../build/talvo-clean-bench}
processes=${PROCESSES:-300}

work=$(mktemp -d)
pids=()
stop_processes() {
  # Only the processes this script started, by their ids.
  if ((${#pids[@]})); then kill "${pids[@]}" 2> /dev/null || true; fi
  wait 2> /dev/null || true
}
trap 'stop_processes; rm -rf "$work"' EXIT
# Settings (no exclusions) and the data-folder rows stay in the work folder.
export LOCALAPPDATA="$work/data" HOME="$work/home" TEMP="$work" TMP="$work" TMPDIR="$work" XDG_CACHE_HOME="$work/cache"
mkdir -p "$work/tree" "$work/copy" "$work/home"

"$bench" make "$work/tree" 1000 100
"$bench" make "$work/copy" 1000 100
for ((i = 0; i < processes; i++)); do
  sleep 100000 < "$work/tree/d$i/f0.tmp" &
  pids+=("$!")
done
sync

ns() { date +%s%N; }
start=$(ns)
/usr/bin/time -f 'peak %M KiB' -o "$work/memory" "$bench" clean "$work/tree" > "$work/report"
clean_ns=$(($(ns) - start))
start=$(ns)
rm -rf "$work/copy"
rm_ns=$(($(ns) - start))
stop_processes
pids=()

left=$(find "$work/tree" -type f | wc -l)
head -n 1 "$work/report"
echo "running processes: $processes; files left in the tree: $left (the held ones)"
awk -v c="$clean_ns" -v r="$rm_ns" -v m="$(tail -n 1 "$work/memory")" 'BEGIN {
  printf "clean  %.3f s (%s)\nrm -rf %.3f s\nratio  %.2f (goal <= 1.30)\n", c / 1e9, m, r / 1e9, c / r
}'
