#!/usr/bin/env bash
# The cost of opening archive members: talvo-bench over one folder with
# "Scanner les fichiers compressés" off, then on (best of RUNS runs each, warm
# cache), in a data folder of its own.
#   bench/archive_cost.sh DIR      (TALVO_BENCH names another talvo-bench, RUNS the runs,
#                                   THREADS the scan threads: one per hardware thread)
set -euo pipefail

dir=${1:?usage: archive_cost.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_BENCH:-$here/../build/talvo-bench}
runs=${RUNS:-3}
threads=()
[ -n "${THREADS:-}" ] && threads=(--threads "$THREADS")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/data"
mkdir -p "$LOCALAPPDATA/TALVO"

# Best wall time in seconds, and the summary line of that run.
best_run() {
  local best="" start end seconds
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s%N)
    "$bench" "${threads[@]}" "$dir" > "$work/output"
    end=$(date +%s%N)
    seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
      head -n 1 "$work/output" > "$work/best"
    fi
  done
  echo "$best"
}

"$bench" "${threads[@]}" "$dir" > /dev/null  # warms the cache
for archives in false true; do
  printf '{"scan_archives": %s}\n' "$archives" > "$LOCALAPPDATA/TALVO/settings.json"
  seconds=$(best_run)
  summary=$(cat "$work/best")
  threats=$(sed -E 's/.*"threats_found":([0-9]+).*/\1/' <<< "$summary")
  unscanned=$(sed -E 's/.*"unscanned_members":([0-9]+).*/\1/' <<< "$summary")
  echo "scan_archives=$archives seconds=$seconds threats=$threats unscanned_members=$unscanned"
  eval "time_$archives=$seconds"
done
awk -v off="$time_false" -v on="$time_true" \
  'BEGIN { printf "cost of the members: %.3f s more, %.2f times the time without\n", on - off, on / off }'
