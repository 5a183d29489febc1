#!/usr/bin/env bash
# A scan of a folder read from the disk: the folder's files are dropped from
# the kernel's cache (posix_fadvise) before each run, then talvo-bench and
# talvo-read-bench (the same walk and reads, matched with nothing) take turns,
# all threads each. Best wall time of RUNS runs each, and their ratio.
#   bench/cold_compare.sh DIR      (TALVO_BENCH and TALVO_READ_BENCH name other
#                                   programs, RUNS the runs)
set -euo pipefail

dir=${1:?usage: cold_compare.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_BENCH:-$here/../build/talvo-bench}
reader=${TALVO_READ_BENCH:-$here/../build/talvo-read-bench}
runs=${RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/data"

# Pages still to be written cannot be dropped.
sync -f "$dir"

# Wall seconds of one run from a cold cache.
cold_run() {
  local start end
  "$reader" --evict "$dir" > /dev/null
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

best() {
  awk 'NR == 1 || $1 < best { best = $1 } END { print best }'
}

echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) hardware threads"
: > "$work/scan"
: > "$work/read"
for ((run = 0; run < runs; run++)); do
  cold_run "$bench" "$dir" >> "$work/scan"
  echo >> "$work/scan"
  cold_run "$reader" "$dir" >> "$work/read"
  echo >> "$work/read"
done
scan=$(best < "$work/scan")
read=$(best < "$work/read")
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg) after the runs"
echo "talvo-bench (cold)       $scan s"
echo "talvo-read-bench (cold)  $read s"
awk -v s="$scan" -v r="$read" 'BEGIN { printf "scan / reader = %.2f\n", (r > 0 ? s / r : 0) }'
