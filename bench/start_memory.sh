#!/usr/bin/env bash
# Starts the program under a display and a session bus of its own, in a fresh
# home, waits until it has settled, and prints the memory of every process it
# runs (the program and its WebKit processes): PSS and RSS of each from
# /proc/<pid>/smaps_rollup, then their sums. Shared pages count once in the
# PSS sum and once per process in the RSS sum; PSS also shrinks when other
# programs map the same libraries, so the private pages (USS: pages no other
# process maps) are summed too, the figure to compare between two builds.
#   bench/start_memory.sh [ARGS...]   (TALVO_PROGRAM names another talvo,
#                                      SETTLE the seconds to wait, 20)
# With no ARGS the main window is shown; pass --minimized for a tray start.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=${TALVO_PROGRAM:-$here/../build/talvo}
settle=${SETTLE:-20}

if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
shift

work=$(mktemp -d)
mkdir -p "$work/home" "$work/data" "$work/run" "$work/tmp"
chmod 700 "$work/run"
export HOME="$work/home" LOCALAPPDATA="$work/data" XDG_RUNTIME_DIR="$work/run" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp" TALVO_HOSTS_FILE="$work/hosts" \
  TALVO_API_BASE="http://127.0.0.1:9/api/v1" NO_AT_BRIDGE=1
echo "127.0.0.1 localhost" > "$work/hosts"

"$program" "$@" > "$work/program.log" 2>&1 &
main=$!
trap 'kill "$main" 2>/dev/null; wait "$main" 2>/dev/null; rm -rf "$work"' EXIT
sleep "$settle"

# The program and everything below it.
descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

total_pss=0
total_rss=0
total_uss=0
for pid in $(descendants "$main"); do
  [ -r /proc/"$pid"/smaps_rollup ] || continue
  name=$(tr -d '\n' < /proc/"$pid"/comm)
  pss=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup)
  rss=$(awk '/^Rss:/ { print $2 }' /proc/"$pid"/smaps_rollup)
  uss=$(awk '/^Private_(Clean|Dirty):/ { sum += $2 } END { print sum + 0 }' /proc/"$pid"/smaps_rollup)
  printf '%-24s pid %-8s PSS %8s KiB   RSS %8s KiB   USS %8s KiB\n' "$name" "$pid" "$pss" "$rss" "$uss"
  total_pss=$((total_pss + pss))
  total_rss=$((total_rss + rss))
  total_uss=$((total_uss + uss))
done
printf 'all processes            PSS %8s KiB (%s MiB)   RSS %8s KiB (%s MiB)   USS %8s KiB (%s MiB)\n' \
  "$total_pss" $((total_pss / 1024)) "$total_rss" $((total_rss / 1024)) "$total_uss" $((total_uss / 1024))
