#pragma once

namespace talvo::test {

// Names the stand-in folder the elevated copy of the test program uses
// instead of the one of the test that started it.
inline constexpr const char* kWorkerStandinVariable = "TALVO_TEST_WORKER_STANDIN_DIR";

}  // namespace talvo::test
