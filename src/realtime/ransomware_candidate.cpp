#include "realtime/ransomware_candidate.h"

#include <algorithm>

#include "platform/unicode.h"

namespace talvo {
namespace {

bool ransomware_candidate_filter(const platform::ProcessInfo& process, const OwnProcess& own,
                                 const std::set<std::string, std::less<>>& exempt) {
  if (process.pid < kLowestSuspectedProcessId || process.pid == own.pid) return false;
  if (process.kernel_thread || !platform::is_owned_by(process, own.uid)) return false;
  if (!process.bytes_read || !process.bytes_written) return false;
  const std::string name = platform::to_lower_unicode(platform::replace_invalid_utf8(process.name));
  return !exempt.contains(name);
}

std::uint64_t growth(std::uint64_t now, std::uint64_t before) {
  return now > before ? now - before : 0;
}

std::uint64_t score_of(const platform::ProcessInfo& process, const IoBaseline& baseline) {
  std::uint64_t read = *process.bytes_read;
  std::uint64_t written = *process.bytes_written;
  const auto found = baseline.find(process.pid);
  // A reused id is a process that started after the baseline.
  if (found != baseline.end() && found->second.start_ticks == process.start_ticks) {
    read = growth(read, found->second.bytes_read);
    written = growth(written, found->second.bytes_written);
  }
  return std::min(read, written);
}

}  // namespace

std::set<std::string, std::less<>> exempt_process_names(std::string_view own_executable_name) {
  std::set<std::string, std::less<>> names = {
      "system", "registry", "smss.exe", "csrss.exe", "lsass.exe", "wininit.exe", "svchost.exe",
      "msmpeng.exe", "dwm.exe", "winlogon.exe", "services.exe", "explorer.exe", "memcompression",
      "msedgewebview2.exe", "searchindexer.exe",
      // The web view's own processes on this host.
      "webkitwebprocess", "webkitnetworkprocess"};
  if (!own_executable_name.empty()) {
    names.insert(platform::to_lower_unicode(platform::replace_invalid_utf8(own_executable_name)));
  }
  return names;
}

IoBaseline process_counter_snapshot(const std::vector<platform::ProcessInfo>& table) {
  IoBaseline baseline;
  for (const platform::ProcessInfo& process : table) {
    if (!process.bytes_read || !process.bytes_written) continue;
    baseline[process.pid] = {*process.bytes_read, *process.bytes_written, process.start_ticks};
  }
  return baseline;
}

std::optional<RansomwareCandidate> next_ransomware_candidate(
    const std::vector<platform::ProcessInfo>& table, const IoBaseline& baseline,
    const OwnProcess& own) {
  const auto exempt = exempt_process_names(own.executable_name);
  std::optional<RansomwareCandidate> chosen;
  for (std::size_t index = 0; index < table.size(); ++index) {
    if (!ransomware_candidate_filter(table[index], own, exempt)) continue;
    const std::uint64_t score = score_of(table[index], baseline);
    if (score < kMinimumCandidateScore) continue;
    if (!chosen || score >= chosen->score) chosen = RansomwareCandidate{index, score};
  }
  return chosen;
}

}  // namespace talvo
