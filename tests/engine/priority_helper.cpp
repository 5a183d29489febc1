// Prints the nice value and I/O class of the calling thread, of a body run at
// the priority named on the command line ("low", "normal" or "high"), and of
// a thread that the body starts, then 1 when the process may raise a priority
// and 0 when not: seven numbers on one line.

#include <cstdio>
#include <string_view>
#include <thread>

#include "engine/scan_priority.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string_view wanted = argv[1];
  const talvo::platform::ThreadPriority priority =
      wanted == "low"    ? talvo::platform::ThreadPriority::low
      : wanted == "high" ? talvo::platform::ThreadPriority::high
                         : talvo::platform::ThreadPriority::normal;
  const talvo::platform::ThreadPriorityReading caller =
      talvo::platform::read_thread_priority().value_or(talvo::platform::ThreadPriorityReading{});
  talvo::platform::ThreadPriorityReading body{};
  talvo::platform::ThreadPriorityReading worker{};
  talvo::run_at_priority(priority, [&] {
    body = talvo::platform::read_thread_priority().value_or(body);
    std::thread([&] { worker = talvo::platform::read_thread_priority().value_or(worker); }).join();
  });
  const int may_raise = talvo::platform::may_raise_priority() ? 1 : 0;
  std::printf("%d %d %d %d %d %d %d\n", caller.nice, caller.io_class, body.nice, body.io_class,
              worker.nice, worker.io_class, may_raise);
  return 0;
}
