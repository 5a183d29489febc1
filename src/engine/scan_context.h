#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/event_sink.h"
#include "platform/files/file_identity.h"

namespace talvo {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

// Where an engine call reads the time; tests hand in a clock they set.
using ClockReader = std::function<Instant()>;

// How far the walk of each target reaches. A full scan keeps each walk on the
// mount of its root and leaves the folders that are targets of their own to
// their own walk, so that no disk is read twice and no other mount is entered.
struct WalkScope {
  bool one_file_system = false;
  std::vector<platform::FileIdentity> walked_apart;
};

// Handed by a user scan run to each of its engine calls; the references point
// at the run's own values, so counts and timing go on across its targets.
struct ScanProgressContext {
  std::uint64_t& done;                  // files read so far in the run
  std::uint64_t generation;             // the run's value of scan_generation
  std::optional<std::uint64_t> budget;  // whole seconds; none means unlimited
  Instant started;                      // start of the run
  Instant& last_emit;                   // last scan_progress of the run
  desktop::EventSink& app;
  std::string label;
  ClockReader now = MonotonicClock::now;
  WalkScope scope = {};
};

// Handed by the removable-drive scan flows to the USB entry points.
struct UsbProgressContext {
  std::uint64_t generation;
  Instant& last_emit;
  desktop::EventSink& app;
  std::string label;
  ClockReader now = MonotonicClock::now;
};

}  // namespace talvo
