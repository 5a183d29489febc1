#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"
#include "store/json_form.h"

namespace talvo {

// One high-entropy write of the current ransomware window.
struct EntropyHit {
  std::uint64_t time_ms = 0;  // Unix time in milliseconds
  std::string path;
  platform::FileIdentity file;
  std::string folder;               // the watched folder it lies in
  platform::WallNanos changed = 0;  // the file's last change, on the wall clock
};

// A process's I/O totals when the window opened; the start time tells a
// reused process id apart.
struct ProcessCounters {
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t start_ticks = 0;

  bool operator==(const ProcessCounters&) const = default;
};
using IoBaseline = std::map<std::uint32_t, ProcessCounters>;

// A process shown to have written into the watched folders during the
// current window, as it was last seen there.
struct ProvenWriter {
  std::uint32_t pid = 0;
  std::uint64_t start_ticks = 0;
  std::string label;  // its name, and its executable's path when known
  ProcessCounters last_seen;
  std::uint32_t parent_pid = 0;  // 0 when not known

  bool operator==(const ProvenWriter&) const = default;
};

// The last ransomware alert: what follows from the same attack joins it.
struct RaisedAlert {
  std::uint64_t time_ms = 0;  // when it was raised, or last joined
  std::string folder;         // the watched folder of its files
  // The process it named; none when no writer was proven.
  std::optional<std::pair<std::uint32_t, std::uint64_t>> suspect;  // pid, start ticks
  bool suspect_running = false;      // it named one still running, stopped or not
  std::uint32_t suspect_parent = 0;  // 0 when not known
};

// The process-wide real-time record, shared with every pump thread. Every
// field is read and written under `mutex`, which is never held across a file
// read, a scan, a process listing, a store call or a notice.
struct RealtimeState {
  std::mutex mutex;
  bool active = false;
  std::vector<std::string> watched;  // as given to the last successful start
  // Counts the starts, so that the watcher of an earlier one changes nothing.
  std::uint64_t start_number = 0;
  // Why protection stopped by itself ("La protection en temps réel s’est
  // arrêtée : …"); empty after a start or a stop.
  std::string stop_reason;
  std::uint64_t files_checked = 0;
  std::uint64_t threats_caught = 0;
  std::uint64_t ransomware_alerts = 0;
  std::string last_event;
  std::vector<EntropyHit> entropy_hits;  // oldest first
  std::optional<IoBaseline> io_baseline;
  std::vector<ProvenWriter> proven_writers;  // of the current window
  std::optional<RaisedAlert> last_alert;
};

// Created on first use; counters start at 0 with each run of the program.
std::shared_ptr<RealtimeState> realtime_state();

// What the page and the dashboard are told; fields in their JSON order.
struct RealtimeStatus {
  bool active = false;  // some folder is really watched
  std::vector<std::string> watched;
  std::uint64_t files_checked = 0;
  std::uint64_t threats_caught = 0;
  std::uint64_t ransomware_alerts = 0;
  std::string last_event;
  // Some folder below the watched ones is not watched: the user's limit of
  // folder watches was reached.
  bool watch_limit_reached = false;
  // Protection stopped by itself, and why; empty otherwise.
  std::string stop_reason{};
  // The watched folders that the user's exclusions cover now: their changes
  // are not analysed.
  std::vector<std::string> excluded{};

  bool operator==(const RealtimeStatus&) const = default;
};

RealtimeStatus realtime_status_snapshot();
Json realtime_status_to_json(const RealtimeStatus& status);

}  // namespace talvo
