#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process_table.h"
#include "realtime/realtime_state.h"

namespace talvo {

inline constexpr std::uint64_t kMinimumCandidateScore = 65536;
inline constexpr std::uint32_t kLowestSuspectedProcessId = 5;

// Who may never be suspected: the program itself, its user's identity (other
// users' processes are never suspected) and its executable's file name.
struct OwnProcess {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;
  std::string executable_name;
};

// Lower-cased names of processes never stopped, with the program's own.
std::set<std::string, std::less<>> exempt_process_names(std::string_view own_executable_name);

IoBaseline process_counter_snapshot(const std::vector<platform::ProcessInfo>& table);

struct RansomwareCandidate {
  std::size_t index = 0;  // in the table
  std::uint64_t score = 0;
};

// The process whose reading and writing both grew most since the baseline
// (the largest of the smaller growths), at least 64 KiB; on a tie the one met
// last.
std::optional<RansomwareCandidate> next_ransomware_candidate(
    const std::vector<platform::ProcessInfo>& table, const IoBaseline& baseline,
    const OwnProcess& own);

}  // namespace talvo
