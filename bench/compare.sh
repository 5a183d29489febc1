#!/usr/bin/env bash
# Times talvo-bench beside the reference scanner (yara) with the same five
# rules on one folder, on a warm cache: one thread against one thread, all
# threads against all threads, then talvo-bench's scaling over 1, 2, 4 and
# all threads.
#   bench/compare.sh DIR      (TALVO_BENCH names another talvo-bench, RUNS the runs)
set -euo pipefail

dir=${1:?usage: compare.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_BENCH:-$here/../build/talvo-bench}
runs=${RUNS:-3}
all=$(nproc)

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

echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg), $all hardware threads"
read -r single single_peak < <(measure yara -r -p 1 "$work/rules.yar" "$dir")
read -r threaded threaded_peak < <(measure yara -r -p "$all" "$work/rules.yar" "$dir")
declare -A seconds peak
for threads in 1 2 4 "$all"; do
  read -r "seconds[$threads]" "peak[$threads]" < <(measure "$bench" --threads "$threads" "$dir")
done
read -r talvo talvo_peak < <(measure "$bench" "$dir")

printf '%-22s %8s s   peak %8s KiB\n' \
  "yara -r -p 1" "$single" "$single_peak" \
  "yara -r -p $all" "$threaded" "$threaded_peak" \
  "talvo-bench" "$talvo" "$talvo_peak"
for threads in 1 2 4 "$all"; do
  printf '%-22s %8s s   peak %8s KiB   speed-up %s\n' "talvo-bench --threads $threads" \
    "${seconds[$threads]}" "${peak[$threads]}" \
    "$(awk -v one="${seconds[1]}" -v t="${seconds[$threads]}" 'BEGIN { printf "%.2f", one / t }')"
done
awk -v one="${seconds[1]}" -v t="$talvo" -v s="$single" -v m="$threaded" 'BEGIN {
  printf "ratio talvo-bench --threads 1 / yara -r -p 1 = %.2f\n", one / s
  printf "ratio talvo-bench / yara -r (all threads)  = %.2f\n", t / m
}'
