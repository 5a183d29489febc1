#!/usr/bin/env bash
# Runs talvo-ransomware-attack-bench as root in a throw-away data and work
# folder that the helpers' user may enter, removed at the end.
#   sudo bench/ransomware_attack_bench.sh [documents] [pause ms]
#   (TALVO_ATTACK_BENCH names another talvo-ransomware-attack-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_ATTACK_BENCH:-$here/../build/talvo-ransomware-attack-bench}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
export LOCALAPPDATA="$work/data" TMPDIR="$work"
mkdir -p "$LOCALAPPDATA/TALVO" "$work/runs"
"$bench" "$work/runs" "$@"
