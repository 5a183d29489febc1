#pragma once

#include <functional>

#include "platform/proc/thread_priority.h"
#include "store/settings.h"

namespace talvo {

// `scan_priority`: "low" and "high" as named; any other text is normal.
platform::ThreadPriority scan_priority(const Settings& settings);

// Runs the body at the scan priority the settings choose. The priority
// belongs to a thread, and a thread that lowered it may not raise it again:
// so the body runs on a thread of its own, which the scan's workers inherit
// it from, while the caller waits. At normal priority, or when no thread can
// be started, it runs on the calling thread. What the body throws is thrown
// again to the caller.
void run_at_scan_priority(const std::function<void()>& body);

// The same at a given priority.
void run_at_priority(platform::ThreadPriority priority, const std::function<void()>& body);

}  // namespace talvo
