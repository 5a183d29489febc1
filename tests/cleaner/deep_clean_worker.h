#pragma once

namespace talvo::test {

// Set for the test that starts it, the elevated copy of the test program is
// not an administrator, as a worker that did not get its rights.
inline constexpr const char* kWorkerNotAdministratorVariable = "TALVO_TEST_WORKER_NOT_ADMIN";

// The host root folder of the test that starts it: the worker cleans the
// system rows below it, never the machine's. A worker started without it
// cleans nothing.
inline constexpr const char* kWorkerHostRootVariable = "TALVO_TEST_WORKER_HOST_ROOT";

}  // namespace talvo::test
