#!/bin/sh
# in_namespaces.sh runs a case inside the namespaces it asks for, and where
# they may not be made (here: a user without CAP_SYS_ADMIN) it skips each
# case with the reason and still gives the listing.
set -u
wrapper=$(dirname "$0")/in_namespaces.sh
failed=0

fail() {
  echo "FAILED: $1"
  failed=1
}

outside=$(readlink /proc/self/ns/mnt)
if ! unshare -m true 2>/dev/null; then
  echo "[  SKIPPED ] root may not make a mount namespace here: the case inside is not tried"
else
  inside=$(sh "$wrapper" -m --propagation private -- readlink /proc/self/ns/mnt)
  [ -n "$inside" ] && [ "$inside" != "$outside" ] ||
    fail "the case ran in the mount namespace $inside, not a new one ($outside outside)"
fi

# The wrapper as another user reads itself from its input: the user may not
# reach this checkout.
as_nobody() {
  setpriv --reuid 65534 --regid 65534 --clear-groups sh -s -- "$@" < "$wrapper"
}
case_output=$(as_nobody -m --propagation private -- sh -c 'echo case ran' 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "a refused namespace ended with $status: $case_output"
case "$case_output" in
  *"case ran"*) fail "the case ran outside its namespace: $case_output" ;;
  "[  SKIPPED ] this machine may not make the test's namespaces (unshare -m --propagation private): "?*) ;;
  *) fail "no skip with its reason: $case_output" ;;
esac
listing=$(as_nobody -n -- sh -c 'echo listed' --gtest_list_tests 2>&1)
[ "$listing" = "listed" ] || fail "the listing did not run as it is: $listing"

exit "$failed"
