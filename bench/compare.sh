#!/usr/bin/env bash
# Times talvo-bench beside the reference scanner (yara) with the same five
# rules on one folder, on a warm cache: one thread against one thread, all
# threads against all threads, then talvo-bench's scaling over 1, 2, 4 and
# all threads. Wall and processor (user + system) seconds are each the best of
# the runs. Neither scanner follows links inside the folder, so a tree of
# real files (a library folder, read in place) is read once by both.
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

# The best wall and processor seconds of the runs, then the peak resident
# memory in KiB.
measure() {
  local wall="" cpu="" peak=0 figures
  for ((run = 0; run < runs; run++)); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" > /dev/null
    figures=$(tail -n 1 "$work/time")
    read -r run_wall run_cpu run_peak < <(awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' <<< "$figures")
    if [ -z "$wall" ] || awk -v a="$run_wall" -v b="$wall" 'BEGIN { exit !(a < b) }'; then
      wall=$run_wall
    fi
    if [ -z "$cpu" ] || awk -v a="$run_cpu" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then
      cpu=$run_cpu
    fi
    ((run_peak > peak)) && peak=$run_peak
  done
  echo "$wall $cpu $peak"
}

# Warm the cache and show what talvo-bench found.
"$bench" "$dir"
yara -r -N -p 1 "$work/rules.yar" "$dir" > /dev/null

echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg), $all hardware threads"
read -r single single_cpu single_peak < <(measure yara -r -N -p 1 "$work/rules.yar" "$dir")
read -r threaded threaded_cpu threaded_peak < <(measure yara -r -N -p "$all" "$work/rules.yar" "$dir")
declare -A seconds cpu peak
for threads in 1 2 4 "$all"; do
  read -r "seconds[$threads]" "cpu[$threads]" "peak[$threads]" \
    < <(measure "$bench" --threads "$threads" "$dir")
done
read -r talvo talvo_cpu talvo_peak < <(measure "$bench" "$dir")
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg) after the runs"

printf '%-30s %8s s wall %8s s cpu   peak %8s KiB\n' \
  "yara -r -N -p 1" "$single" "$single_cpu" "$single_peak" \
  "yara -r -N -p $all" "$threaded" "$threaded_cpu" "$threaded_peak" \
  "talvo-bench" "$talvo" "$talvo_cpu" "$talvo_peak"
for threads in 1 2 4 "$all"; do
  printf '%-30s %8s s wall %8s s cpu   peak %8s KiB   speed-up %s\n' \
    "talvo-bench --threads $threads" "${seconds[$threads]}" "${cpu[$threads]}" "${peak[$threads]}" \
    "$(awk -v one="${seconds[1]}" -v t="${seconds[$threads]}" 'BEGIN { printf "%.2f", (t > 0 ? one / t : 0) }')"
done
awk -v one="${seconds[1]}" -v one_cpu="${cpu[1]}" -v t="$talvo" -v t_cpu="$talvo_cpu" \
  -v s="$single" -v s_cpu="$single_cpu" -v m="$threaded" -v m_cpu="$threaded_cpu" '
function ratio(a, b) { return b > 0 ? a / b : 0 }
BEGIN {
  printf "talvo-bench --threads 1 / yara -r -N -p 1: wall %.3f, cpu %.3f\n", ratio(one, s), ratio(one_cpu, s_cpu)
  printf "talvo-bench / yara -r -N (all threads):   wall %.3f, cpu %.3f\n", ratio(t, m), ratio(t_cpu, m_cpu)
}'
