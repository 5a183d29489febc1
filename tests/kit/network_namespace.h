#pragma once

namespace talvo::test {

// True when this test program runs in a network namespace that its parent
// (ctest, a shell) does not share: ctest starts the firewall tests under
// `unshare -n`. Firewall cases refuse to run otherwise, so that they can never
// touch the machine's own firewall.
bool in_private_network_namespace();

}  // namespace talvo::test
