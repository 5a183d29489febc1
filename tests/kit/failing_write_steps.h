#pragma once

#include "platform/base/stand_in.h"
#include "platform/files/file_write_steps.h"

namespace talvo::test {

// A step of the file writers that a ScopedWriteFailure makes fail.
enum class WriteStep { flush, replace, add };

// While it lives, every writer's `step` fails with `code` without being
// done, as a full disk or a crash there would; the first `successes_first`
// calls of that step still succeed. The other steps are the host's.
class ScopedWriteFailure {
 public:
  ScopedWriteFailure(WriteStep step, int code, int successes_first = 0);

 private:
  platform::ScopedStandIn<platform::FileWriteSteps> stand_in_;
};

}  // namespace talvo::test
