#pragma once

namespace talvo::test {

// Set for the test that starts it, the elevated copy of the test program is
// not an administrator, as a worker that did not get its rights.
inline constexpr const char* kWorkerNotAdministratorVariable = "TALVO_TEST_WORKER_NOT_ADMIN";

}  // namespace talvo::test
