#pragma once

namespace talvo::test {

// True when the test program runs in a mount namespace of its own: unshare -m
// makes the namespace and then becomes the test program, so the program's
// parent (ctest, a shell) still stands in the machine's.
bool in_private_mount_namespace();

}  // namespace talvo::test
