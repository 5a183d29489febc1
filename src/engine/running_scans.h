#pragma once

#include <chrono>

namespace talvo {

// Counts the user scan runs under way, so that the program can let a
// cancelled run record and quarantine what it found before the process ends.
class RunningScan {
 public:
  RunningScan();
  RunningScan(const RunningScan&) = delete;
  RunningScan& operator=(const RunningScan&) = delete;
  ~RunningScan();
};

// True once no run is under way; false when the time ran out first.
bool wait_for_running_scans(std::chrono::milliseconds timeout);

}  // namespace talvo
