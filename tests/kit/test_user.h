#pragma once

#include <cstdint>

namespace talvo::test {

// The user id that the running test acts as when it acts as another user
// (setpriv, a process of that user, a folder of theirs): one of its own, in
// a range that no account and no other test uses, so that no other test's
// processes ever count as this user's, whatever runs beside it. It is drawn
// from the test process's id, which no two processes of the machine hold at
// once (ctest runs each case in a process of its own, two copies of the
// suite side by side included), and from the case's place in that process
// (for a test program run whole). The same for every call within one case.
std::uint32_t test_user();

}  // namespace talvo::test
