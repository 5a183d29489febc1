#!/usr/bin/env bash
# The four hostile mails of talvo-mail-bench, each scanned in a process of its
# own, in a data folder of its own; the mails are made in a throw-away folder.
# Each line gives the wall and processor seconds of one scan: the mailbox's
# processor time is the one held to 5 s.
#   bench/mail_bench.sh      (TALVO_MAIL_BENCH names another talvo-mail-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${TALVO_MAIL_BENCH:-$here/../build/talvo-mail-bench}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/data"
mkdir -p "$LOCALAPPDATA/TALVO"

"$bench" make "$work/mails"
for mail in million_parts.eml parts_300000.eml nested_100000.eml mailbox_256mib.mbox; do
  "$bench" scan "$work/mails/$mail"
done
