#!/usr/bin/env bash
# The cases of talvo-limits-bench, each in a process of its own, in a data
# folder of its own that is removed at the end.
#   bench/limits_bench.sh    (TALVO_LIMITS_BENCH names another talvo-limits-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_LIMITS_BENCH:-$here/../build/talvo-limits-bench}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/data" TMPDIR="$work"
mkdir -p "$LOCALAPPDATA/TALVO"

status=0
for limit in sandbox member members history; do
  "$bench" "$limit" || status=1
done
exit "$status"
