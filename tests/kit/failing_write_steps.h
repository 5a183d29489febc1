#pragma once

#include "platform/base/stand_in.h"
#include "platform/files/file_write_steps.h"

namespace talvo::test {

// A step of the file writers that a ScopedWriteFailure makes fail.
// `flush_folder` is the flush of the folder once the file has its name.
enum class WriteStep { flush, replace, add, flush_folder };

// Every call of the step from the first failing one on.
inline constexpr int kEveryCall = -1;

// While it lives, every writer's `step` fails with `code` without being
// done, as a full disk or a crash there would; the first `successes_first`
// calls of that step still succeed, and `failures` calls fail after them
// (the later ones succeed again). The other steps are the host's.
class ScopedWriteFailure {
 public:
  ScopedWriteFailure(WriteStep step, int code, int successes_first = 0, int failures = kEveryCall);

 private:
  platform::ScopedStandIn<platform::FileWriteSteps> stand_in_;
};

// The exit code of a process that ScopedWriteKill ended.
inline constexpr int kKilledAtStep = 86;

// While it lives, the process ends at once (std::_Exit with kKilledAtStep)
// when a writer reaches `step` after `successes_first` calls of it, before
// doing it, as a kill there would leave the files. For a death test.
class ScopedWriteKill {
 public:
  ScopedWriteKill(WriteStep step, int successes_first);

 private:
  platform::ScopedStandIn<platform::FileWriteSteps> stand_in_;
};

}  // namespace talvo::test
