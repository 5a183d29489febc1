#include "realtime/ransomware_suspects.h"

#include <algorithm>

namespace talvo {
namespace {

bool named_by_kernel(const platform::ProcessInfo& process,
                     const std::vector<platform::FileWriter>& writers) {
  // A process that started after the write cannot have made it.
  return std::ranges::any_of(writers, [&](const platform::FileWriter& writer) {
    return writer.pid == process.pid && process.start_ticks <= writer.seen_ticks;
  });
}

bool is_process(const platform::ProcessInfo& process, std::uint32_t pid, std::uint64_t start) {
  return process.pid == pid && process.start_ticks == start;
}

bool still_running(const ProvenWriter& writer, const std::vector<platform::ProcessInfo>& table) {
  return std::ranges::any_of(table, [&](const platform::ProcessInfo& process) {
    return is_process(process, writer.pid, writer.start_ticks);
  });
}

ProvenWriter proven(const platform::ProcessInfo& process) {
  return {process.pid, process.start_ticks, process_label(process), counters_of(process)};
}

}  // namespace

std::vector<ProvenWriter> proven_writers(
    const std::vector<platform::ProcessInfo>& table, const OwnProcess& own,
    std::span<const platform::FileIdentity> files, const SuspectView& view,
    const std::function<bool(const SampledWrite&)>& looks_encrypted) {
  std::vector<platform::FileWriter> named;
  for (const platform::FileIdentity& file : files) {
    if (!view.writers_of) break;
    for (const platform::FileWriter& writer : view.writers_of(file)) named.push_back(writer);
  }
  std::vector<SampledWrite> held;
  for (SampledWrite& write :
       view.sampled_writes ? view.sampled_writes() : std::vector<SampledWrite>{}) {
    if (std::ranges::find(files, write.file) != files.end() ||
        (looks_encrypted && looks_encrypted(write))) {
      held.push_back(std::move(write));
    }
  }
  std::vector<ProvenWriter> found;
  for (const platform::ProcessInfo& process : table) {
    if (!may_be_suspected(process, own)) continue;
    const bool sampled = std::ranges::any_of(held, [&](const SampledWrite& write) {
      return is_process(write.process, process.pid, process.start_ticks);
    });
    if (sampled || named_by_kernel(process, named)) found.push_back(proven(process));
  }
  // A sampled writer gone from the table by now, as it was last seen.
  for (auto write = held.rbegin(); write != held.rend(); ++write) {
    const bool known = std::ranges::any_of(found, [&](const ProvenWriter& writer) {
      return is_process(write->process, writer.pid, writer.start_ticks);
    });
    if (!known && may_be_suspected(write->process, own)) {
      found.push_back(proven(write->process));
    }
  }
  return found;
}

void note_proven_writers(std::vector<ProvenWriter>& window, std::vector<ProvenWriter> seen) {
  for (ProvenWriter& writer : seen) {
    const auto known = std::ranges::find_if(window, [&](const ProvenWriter& kept) {
      return kept.pid == writer.pid && kept.start_ticks == writer.start_ticks;
    });
    if (known != window.end()) {
      *known = std::move(writer);
    } else if (window.size() < kProvenWriterLimit) {
      window.push_back(std::move(writer));
    }
  }
}

std::optional<ProvenWriter> ended_writer(const std::vector<ProvenWriter>& proven,
                                         const std::vector<platform::ProcessInfo>& table,
                                         const IoBaseline& baseline) {
  std::optional<ProvenWriter> chosen;
  std::uint64_t best = 0;
  for (const ProvenWriter& writer : proven) {
    if (still_running(writer, table)) continue;
    const std::uint64_t score =
        ransomware_score(counters_growth(writer.last_seen, writer.pid, baseline));
    if (score < kMinimumCandidateScore || (chosen && score < best)) continue;
    chosen = writer;
    best = score;
  }
  return chosen;
}

}  // namespace talvo
