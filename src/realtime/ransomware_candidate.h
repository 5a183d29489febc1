#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/proc/process_table.h"
#include "platform/proc/protected_processes.h"
#include "realtime/realtime_state.h"

namespace talvo {

inline constexpr std::uint32_t kLowestSuspectedProcessId = 5;

// Who may never be suspected: the program itself and what the platform's
// rules protect (other users', the system's services, the session's own).
using platform::OwnProcess;

// True for a process with readable counters that no protection rule covers.
bool may_be_suspected(const platform::ProcessInfo& process, const OwnProcess& own);

IoBaseline process_counter_snapshot(const std::vector<platform::ProcessInfo>& table);

// The counters of the process less those of the baseline for that same
// process (a reused id counts from zero).
ProcessCounters counters_growth(const ProcessCounters& now, std::uint32_t pid,
                                const IoBaseline& baseline);
ProcessCounters counters_of(const platform::ProcessInfo& process);

// The smaller of the read and written growths.
std::uint64_t ransomware_score(const ProcessCounters& growth);

// "name (executable)", or the name alone when the executable is not known.
std::string process_label(const platform::ProcessInfo& process);

struct RansomwareCandidate {
  std::size_t index = 0;  // in the table
  std::uint64_t score = 0;
};

// Among the proven writers still running, the one whose reading and writing
// both grew most since the baseline (the largest of the smaller growths); on
// a tie the one met last in the table. The counters only rank: writing
// through a shared mapping moves none of them.
std::optional<RansomwareCandidate> next_ransomware_candidate(
    const std::vector<platform::ProcessInfo>& table, const IoBaseline& baseline,
    const OwnProcess& own, const std::vector<ProvenWriter>& proven);

}  // namespace talvo
