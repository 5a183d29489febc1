/*
 * Works out which processes are shown to have written files whose heads look encrypted, and which
 * of them to blame at an alert. proven_writers gathers writers from three places: the kernel's
 * writers of the files, sampled writes held to them, and ended processes either one still names.
 * note_proven_writers merges these into the window's list, keyed by pid and start ticks. At the
 * alert, ended_writer and writers_maker pick whom to name when no running writer is chosen.
 */
#include "realtime/ransomware_suspects.h"

#include <algorithm>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

// When start_ticks is nonzero it must match exactly, so a later process that reuses the pid is not
// blamed. Zero means no start was recorded, and the check below is used instead.
bool names_process(const platform::FileWriter& writer, const platform::ProcessInfo& process) {
  if (writer.pid != process.pid) return false;
  if (writer.start_ticks != 0) return writer.start_ticks == process.start_ticks;
  // A process that started after the write cannot have made it.
  return process.start_ticks <= writer.seen_ticks;
}

bool named_by_kernel(const platform::ProcessInfo& process,
                     const std::vector<platform::FileWriter>& writers) {
  return std::ranges::any_of(
      writers, [&](const platform::FileWriter& writer) { return names_process(writer, process); });
}

// The writers the kernel names for the files, those seen at or after the
// file's last change only: what an earlier writer wrote was replaced since.
std::vector<platform::FileWriter> kernel_writers(std::span<const BurstFile> files,
                                                 const SuspectView& view) {
  // A missing writers_of hook gives an empty list. A writer seen exactly at the file's change time
  // is kept.
  std::vector<platform::FileWriter> named;
  if (!view.writers_of) return named;
  for (const BurstFile& file : files) {
    for (platform::FileWriter& writer : view.writers_of(file.file)) {
      if (writer.seen_at >= file.changed) named.push_back(std::move(writer));
    }
  }
  return named;
}

bool is_process(const platform::ProcessInfo& process, std::uint32_t pid, std::uint64_t start) {
  return process.pid == pid && process.start_ticks == start;
}

// A writer the kernel named that is no longer in the table, as it named it.
std::optional<ProvenWriter> ended_kernel_writer(const platform::FileWriter& writer,
                                                const std::vector<platform::ProcessInfo>& table,
                                                const OwnProcess& own) {
  // A writer without start ticks cannot be told apart from a later holder of its pid, so it is
  // skipped. This process and pids below kLowestSuspectedProcessId are skipped too.
  if (writer.start_ticks == 0 || writer.pid < kLowestSuspectedProcessId || writer.pid == own.pid) {
    return std::nullopt;
  }
  const bool running = std::ranges::any_of(table, [&](const platform::ProcessInfo& process) {
    return is_process(process, writer.pid, writer.start_ticks);
  });
  if (running) return std::nullopt;
  // Its counters hold zeros and its start ticks, since no live reading of them exists.
  return ProvenWriter{writer.pid,
                      writer.start_ticks,
                      platform::replace_invalid_utf8(writer.name),
                      {0, 0, writer.start_ticks},
                      writer.parent_pid};
}

bool still_running(const ProvenWriter& writer, const std::vector<platform::ProcessInfo>& table) {
  return std::ranges::any_of(table, [&](const platform::ProcessInfo& process) {
    return is_process(process, writer.pid, writer.start_ticks);
  });
}

ProvenWriter proven(const platform::ProcessInfo& process) {
  return {process.pid, process.start_ticks, process_label(process), counters_of(process),
          process.parent_pid};
}

bool is_known(const std::vector<ProvenWriter>& found, std::uint32_t pid, std::uint64_t start) {
  return std::ranges::any_of(found, [&](const ProvenWriter& writer) {
    return writer.pid == pid && writer.start_ticks == start;
  });
}

}  // namespace

// Adds, in order: running processes that may be suspected and that held a sampled write or were
// named by the kernel; then sampled writers missing from the table; then kernel-named writers that
// ended. A process already found, by pid and start ticks, is not added again.
std::vector<ProvenWriter> proven_writers(
    const std::vector<platform::ProcessInfo>& table, const OwnProcess& own,
    std::span<const BurstFile> files, platform::WallNanos burst_start, const SuspectView& view,
    const std::function<bool(const SampledWrite&)>& looks_encrypted) {
  const std::vector<platform::FileWriter> named = kernel_writers(files, view);
  std::vector<SampledWrite> held;
  for (SampledWrite& write :
       view.sampled_writes ? view.sampled_writes() : std::vector<SampledWrite>{}) {
    // Writes seen before the burst began are left out.
    if (write.seen_at < burst_start) continue;
    const bool changed_file =
        std::ranges::any_of(files, [&](const BurstFile& file) { return file.file == write.file; });
    // A write to a file outside the burst counts only when the looks_encrypted check is given and
    // accepts it.
    if (changed_file || (looks_encrypted && looks_encrypted(write))) {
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
    if (!is_known(found, write->process.pid, write->process.start_ticks) &&
        may_be_suspected(write->process, own)) {
      found.push_back(proven(write->process));
    }
  }
  for (const platform::FileWriter& writer : named) {
    std::optional<ProvenWriter> ended = ended_kernel_writer(writer, table, own);
    if (ended && !is_known(found, ended->pid, ended->start_ticks)) {
      found.push_back(std::move(*ended));
    }
  }
  return found;
}

// A writer already in the window, by pid and start ticks, is replaced by the newer sighting, which
// refreshes its counters. A new writer is added only while the window holds fewer than
// kProvenWriterLimit, so newcomers are dropped once it is full.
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
    // Equal scores do not skip, so on a tie the later writer in the list wins. The first ended
    // writer is taken whatever its score. When every writer still runs, nothing is returned.
    if (chosen && score < best) continue;
    chosen = writer;
    best = score;
  }
  return chosen;
}

std::optional<WritersMaker> writers_maker(const std::vector<ProvenWriter>& proven,
                                          const std::vector<platform::ProcessInfo>& table,
                                          const OwnProcess& own) {
  std::optional<WritersMaker> chosen;
  // While any proven writer still runs, that writer can be stopped directly, so no maker is
  // sought.
  if (std::ranges::any_of(proven, [&](const ProvenWriter& w) { return still_running(w, table); })) {
    return chosen;
  }
  for (std::size_t index = 0; index < table.size(); ++index) {
    const platform::ProcessInfo& process = table[index];
    // Only processes owned by this process's user that may be suspected are considered.
    if (!is_owned_by(process, own.uid) || !may_be_suspected(process, own)) continue;
    std::size_t started = 0;
    std::vector<std::string> labels;
    for (const ProvenWriter& writer : proven) {
      // A parent started before its child: an older id's holder is another.
      if (writer.parent_pid != process.pid || writer.start_ticks < process.start_ticks) continue;
      ++started;
      if (std::ranges::find(labels, writer.label) == labels.end()) labels.push_back(writer.label);
    }
    // A maker needs at least two proven children. The one with the most wins, and on a tie the
    // earliest in the table. For example, a process that started three ended writers under two
    // labels gives started 3 and both labels.
    if (started < 2 || (chosen && started <= chosen->started)) continue;
    chosen = WritersMaker{index, std::move(labels), started};
  }
  return chosen;
}

}  // namespace talvo
