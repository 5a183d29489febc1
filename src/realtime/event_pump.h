#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "realtime/event_queue.h"
#include "realtime/realtime_state.h"

namespace talvo {

using PumpClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kReceiveWait{400};
inline constexpr std::chrono::milliseconds kQuietTime{1200};
inline constexpr std::size_t kPendingLimit = 2000;

// Path → instant of the last event received for it.
using PendingMap = std::unordered_map<std::string, PumpClock::time_point>;

// Takes out of the map every path quiet for the whole quiet time, in no order.
std::vector<std::string> take_settled(PendingMap& pending, PumpClock::time_point now);

// Forgets every pending path when more than the limit are left.
void trim_pending(PendingMap& pending);

struct PumpHooks {
  std::function<PumpClock::time_point()> now = [] { return PumpClock::now(); };
  std::function<bool(const std::string&)> scannable;
  std::function<void(const std::string&)> handle;
};

// Debounces the queue's paths and hands each settled, scannable one to the
// handler, one at a time, until the queue closes.
void realtime_event_pump(EventReceiver receiver, std::shared_ptr<RealtimeState> state);
void realtime_event_pump(EventReceiver& receiver, const PumpHooks& hooks);

}  // namespace talvo
