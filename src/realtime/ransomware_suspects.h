#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/proc/process_files.h"
#include "platform/proc/process_table.h"
#include "platform/walk/fanotify_writers.h"
#include "realtime/ransomware_candidate.h"
#include "realtime/realtime_state.h"

namespace talvo {

inline constexpr std::size_t kProvenWriterLimit = 32;

// One high-entropy write, as the check saw it.
struct WriteSample {
  platform::FileIdentity file;
  std::vector<platform::FileIdentity> folders;  // the watched folder down to the file's own
};

// Where the proofs come from; tests hand in their own.
struct SuspectView {
  std::function<std::expected<platform::ProcessFiles, std::string>(std::uint32_t pid)> files_of;
  // Empty where the kernel does not tell who writes (no fanotify rights).
  std::function<std::vector<platform::FileWriter>(platform::FileIdentity file)> writers_of;
};

// The processes of the table shown to have written the sampled file: the
// kernel named them as its writer, or they hold it open, or they work in its
// folder or one above it up to the watched folder. Only processes that may be
// suspected and that wrote something since the baseline are looked at
// (everyone, when the baseline was taken with this very write).
std::vector<ProvenWriter> writers_in_sample(const std::vector<platform::ProcessInfo>& table,
                                            const IoBaseline& baseline, bool baseline_is_new,
                                            const OwnProcess& own, const WriteSample& sample,
                                            const SuspectView& view);

// Adds the writers of a sample to those of the window, each process once
// with its latest counters; at most kProvenWriterLimit are kept.
void note_proven_writers(std::vector<ProvenWriter>& window, std::vector<ProvenWriter> seen);

// The proven writer that had ended by the alert and wrote most (its last
// seen growth, at least 64 KiB): it is named, and nothing else is stopped
// in its place.
std::optional<ProvenWriter> ended_writer(const std::vector<ProvenWriter>& proven,
                                         const std::vector<platform::ProcessInfo>& table,
                                         const IoBaseline& baseline);

}  // namespace talvo
