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

bool holds_or_works_there(const platform::ProcessFiles& files, const WriteSample& sample) {
  if (std::ranges::find(files.open_files, sample.file) != files.open_files.end()) return true;
  return files.working_folder &&
         std::ranges::find(sample.folders, *files.working_folder) != sample.folders.end();
}

bool wrote_since_baseline(const platform::ProcessInfo& process, const IoBaseline& baseline) {
  return counters_growth(counters_of(process), process.pid, baseline).bytes_written > 0;
}

bool still_running(const ProvenWriter& writer, const std::vector<platform::ProcessInfo>& table) {
  return std::ranges::any_of(table, [&](const platform::ProcessInfo& process) {
    return process.pid == writer.pid && process.start_ticks == writer.start_ticks;
  });
}

}  // namespace

std::vector<ProvenWriter> writers_in_sample(const std::vector<platform::ProcessInfo>& table,
                                            const IoBaseline& baseline, bool baseline_is_new,
                                            const OwnProcess& own, const WriteSample& sample,
                                            const SuspectView& view) {
  const auto exempt = exempt_process_names(own.executable_name);
  const std::vector<platform::FileWriter> named =
      view.writers_of ? view.writers_of(sample.file) : std::vector<platform::FileWriter>{};
  std::vector<ProvenWriter> proven;
  for (const platform::ProcessInfo& process : table) {
    if (!may_be_suspected(process, own, exempt)) continue;
    bool wrote = named_by_kernel(process, named);
    if (!wrote && (baseline_is_new || wrote_since_baseline(process, baseline)) && view.files_of) {
      const auto files = view.files_of(process.pid);
      wrote = files && holds_or_works_there(*files, sample);
    }
    if (wrote) {
      proven.push_back(
          {process.pid, process.start_ticks, process_label(process), counters_of(process)});
    }
  }
  return proven;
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
