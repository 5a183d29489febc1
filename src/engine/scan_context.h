#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/event_sink.h"

namespace talvo {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

// Where an engine call reads the time; tests hand in a clock they set.
using ClockReader = std::function<Instant()>;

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
