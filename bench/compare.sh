#!/usr/bin/env bash
# Times talvo-bench beside the reference scanner (yara, one thread and its
# default threads) with the same five rules on one folder, on a warm cache.
#   bench/compare.sh DIR      (TALVO_BENCH names another talvo-bench, RUNS the runs)
set -euo pipefail

dir=${1:?usage: compare.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_BENCH:-$here/../build/talvo-bench}
runs=${RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --rules > "$work/rules.yar"
# Default settings: no exclusions, and nothing written to the user's data folder.
export LOCALAPPDATA="$work/data"

# Best wall time of the runs in seconds, then the peak resident memory in KiB.
measure() {
  local best="" peak=0 start end seconds memory
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/memory" "$@" > /dev/null
    end=$(date +%s%N)
    seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
    memory=$(tail -n 1 "$work/memory")
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
    fi
    ((memory > peak)) && peak=$memory
  done
  echo "$best $peak"
}

# Warm the cache and show what talvo-bench found.
"$bench" "$dir"
yara -r -p 1 "$work/rules.yar" "$dir" > /dev/null

read -r talvo talvo_peak < <(measure "$bench" "$dir")
read -r single single_peak < <(measure yara -r -p 1 "$work/rules.yar" "$dir")
read -r threaded threaded_peak < <(measure yara -r "$work/rules.yar" "$dir")

printf '%-14s %8s s   peak %8s KiB\n' talvo-bench "$talvo" "$talvo_peak" \
  "yara -r -p 1" "$single" "$single_peak" "yara -r" "$threaded" "$threaded_peak"
awk -v t="$talvo" -v s="$single" -v m="$threaded" 'BEGIN {
  printf "ratio talvo-bench / yara -r -p 1 = %.2f\n", t / s
  printf "ratio talvo-bench / yara -r      = %.2f\n", t / m
}'
