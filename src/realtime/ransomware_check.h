#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process_table.h"
#include "realtime/ransomware_candidate.h"
#include "realtime/realtime_state.h"

namespace talvo {

inline constexpr std::uint64_t kRansomwareWindowMs = 30000;
inline constexpr std::size_t kRansomwareTrigger = 4;  // earlier writes in the window

// What the check takes from the system; tests hand in their own.
struct RansomwareHooks {
  std::function<std::uint64_t()> now_ms;  // Unix time in milliseconds
  std::function<std::vector<platform::ProcessInfo>()> processes;
  std::function<std::expected<void, std::string>(std::uint32_t pid, std::uint64_t start_ticks)>
      stop_process;
  OwnProcess own;
};

RansomwareHooks system_ransomware_hooks();

// The hooks of every check; the system's until a test installs others.
void install_ransomware_hooks(RansomwareHooks hooks);
RansomwareHooks current_ransomware_hooks();

// Counts a changed file whose head looks encrypted; at the fifth such write
// within 30 s, stops the process whose reading and writing grew most, records
// the alert and notifies. Every failure ends it quietly.
void ransomware_check(const std::shared_ptr<RealtimeState>& state, const std::string& path);
void ransomware_check(const std::shared_ptr<RealtimeState>& state, const std::string& path,
                      const RansomwareHooks& hooks);

// Title and body of an alert: `stopped` names the process that was stopped,
// empty when none was.
struct RansomwareAlertText {
  std::string title;
  std::string body;
  std::string status;
};
RansomwareAlertText ransomware_alert_text(std::string_view stopped, std::size_t touched);

}  // namespace talvo
