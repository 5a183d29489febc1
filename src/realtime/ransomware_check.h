#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/proc/process_table.h"
#include "realtime/ransomware_candidate.h"
#include "realtime/ransomware_suspects.h"
#include "realtime/realtime_state.h"
#include "realtime/settled_file.h"

namespace talvo {

inline constexpr std::uint64_t kRansomwareWindowMs = 30000;
inline constexpr std::size_t kRansomwareTrigger = 4;  // earlier writes in the window
// Alerts of one attack within this long of each other are one alert.
inline constexpr std::uint64_t kAlertJoinMs = 60000;

// What the check takes from the system; tests hand in their own.
struct RansomwareHooks {
  std::function<std::uint64_t()> now_ms;  // Unix time in milliseconds
  std::function<std::vector<platform::ProcessInfo>()> processes;
  std::function<std::expected<void, std::string>(std::uint32_t pid, std::uint64_t start_ticks)>
      stop_process;
  OwnProcess own;
  SuspectView view{};
};

RansomwareHooks system_ransomware_hooks();

// The hooks of every check; the system's until a test installs others.
void install_ransomware_hooks(RansomwareHooks hooks);
RansomwareHooks current_ransomware_hooks();

// Counts a changed file whose head looks encrypted, and notes the processes
// shown to have written it. At the fifth such write within 30 s it raises an
// alert: the proven writer whose reading and writing grew most is stopped;
// when every proven writer has ended, the live process that started them
// is; without either nothing is stopped. The alert is recorded and
// notified, unless it follows one of the same attack: within 60 s of it, with
// the same suspect, or with none still running in the same watched folder, it
// joins that one. One that names a running writer in the folder of an alert
// that named none, or the maker of the writer that alert named, is that
// attack found out: recorded and notified, but not counted again. Every
// failure ends it quietly.
void ransomware_check(const std::shared_ptr<RealtimeState>& state, const SettledFile& file);
void ransomware_check(const std::shared_ptr<RealtimeState>& state, const SettledFile& file,
                      const RansomwareHooks& hooks);

// How an alert ended, for its texts.
struct AlertOutcome {
  enum class Kind {
    stopped,      // `label` was stopped
    ended,        // `label` wrote the files and had ended before it could be stopped
    not_stopped,  // `label` wrote the files and could not be stopped
    unknown,      // no process was shown to have written them
  } kind = Kind::unknown;
  std::string label;
  // The process named; none for `unknown`.
  std::optional<std::pair<std::uint32_t, std::uint64_t>> suspect;  // pid, start ticks
  // The ended writers that `label` started, when it answers for them.
  std::vector<std::string> writers{};
  std::uint32_t suspect_parent = 0;  // 0 when not known
};

struct RansomwareAlertText {
  std::string title;
  std::string body;
  std::string status;
};

}  // namespace talvo
