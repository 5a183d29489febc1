#!/usr/bin/env bash
# Times the README's test command (scripts/test.sh) on a fresh clone of this
# checkout's HEAD: the whole wall time (build included; the packages are
# taken as installed), the processor time of everything it ran, the ten
# slowest tests, ctest's closing summary and its time by label.
#   bench/suite_time.sh [CORES] [COPIES]
# CORES pins the run to that many processors (taskset -c 0..CORES-1, so that
# nproc says CORES); all of them when left out. COPIES runs that many clones
# side by side on the same processors (2: the suite with a second one beside
# it); each is reported apart. Nothing is kept: the clones live in a
# temporary folder removed at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-$(nproc)}
copies=${2:-1}
last_core=$((cores - 1))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As a checkout would be: the tests run some programs as another user.
chmod 755 "$work"

# The ten slowest tests of one ctest output, slowest first.
slowest() {
  grep -E '^ *[0-9]+/[0-9]+ Test +#' "$1" |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+).* ([0-9.]+) sec$/\2 \1/' |
    sort -rn | sed -n '1,10p'
}

start_copy() {
  local copy=$1
  git clone --quiet "$here" "$work/clone-$copy"
  local status=0
  (cd "$work/clone-$copy" &&
    /usr/bin/time -f "%e %U %S" -o "$work/time-$copy" \
      taskset -c "0-$last_core" scripts/test.sh > "$work/output-$copy" 2>&1) || status=$?
  echo "$status" > "$work/status-$copy"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), pinned to $cores processor(s), $copies copy(ies)"
for ((copy = 1; copy <= copies; copy++)); do
  start_copy "$copy" &
done
wait

for ((copy = 1; copy <= copies; copy++)); do
  # time's last line holds the figures; a failed run's first says its status.
  read -r wall user system < <(tail -n 1 "$work/time-$copy")
  echo
  echo "copy $copy: exit $(cat "$work/status-$copy"), wall $(awk -v s="$wall" 'BEGIN { printf "%d min %02d s", s / 60, s % 60 }')," \
    "processor $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%d min user, %d min system", u / 60, s / 60 }')"
  echo "ten slowest tests (seconds):"
  slowest "$work/output-$copy" | sed 's/^/  /'
  grep -E 'tests passed|tests failed' "$work/output-$copy" | sed 's/^/  /' || true
  echo "time by label:"
  sed -n '/^Label Time Summary:/,/^Total Test time/p' "$work/output-$copy" | sed '1d;s/^/  /'
  sed -n '/The following tests FAILED/,$p' "$work/output-$copy" | sed 's/^/  /'
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
