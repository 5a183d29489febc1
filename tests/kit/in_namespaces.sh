#!/bin/sh
# in_namespaces.sh UNSHARE-OPTION... -- PROGRAM ARGUMENT...
# Runs a test program in the namespaces unshare makes with those options.
# Where this machine may not make them (no CAP_SYS_ADMIN, user namespaces
# refused), the program's case listing still runs as it is, and each case is
# skipped with the reason instead of running outside them: mounts and
# firewall rules must never reach the machine's own.
set -u

options=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  options="$options $1"
  shift
done
if [ "$#" -eq 0 ]; then
  echo "usage: in_namespaces.sh UNSHARE-OPTION... -- PROGRAM ARGUMENT..." >&2
  exit 2
fi
shift

# $options holds plain option words (-m, -n, --propagation private).
# shellcheck disable=SC2086
refusal=$(unshare $options true 2>&1) && exec unshare $options -- "$@"

for argument in "$@"; do
  case "$argument" in
    --gtest_list_tests) exec "$@" ;;
  esac
done
echo "[  SKIPPED ] this machine may not make the test's namespaces (unshare$options): $refusal"
exit 0
