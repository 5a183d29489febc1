#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/proc/process_table.h"
#include "platform/walk/fanotify_writers.h"
#include "realtime/ransomware_candidate.h"
#include "realtime/realtime_state.h"
#include "realtime/writer_sampler.h"

namespace talvo {

inline constexpr std::size_t kProvenWriterLimit = 32;

// Where the proofs come from; tests hand in their own.
struct SuspectView {
  // Empty where the kernel does not tell who writes (no fanotify rights).
  std::function<std::vector<platform::FileWriter>(platform::FileIdentity file)> writers_of;
  // What the descriptor samples of the last minute saw writing into the
  // watched folders.
  std::function<std::vector<SampledWrite>()> sampled_writes;
};

// The processes shown to have written one of `files`: the kernel named them
// as its writer, or a sample saw them holding it open to write. With
// `looks_encrypted`, a sampled write of any other file counts too when that
// file looks encrypted now. A working folder, a file held open to read and a
// write anywhere else prove nothing. Only processes that may be suspected
// count; one still running comes with its counters of `table`, one that has
// ended with those of its last sample.
std::vector<ProvenWriter> proven_writers(
    const std::vector<platform::ProcessInfo>& table, const OwnProcess& own,
    std::span<const platform::FileIdentity> files, const SuspectView& view,
    const std::function<bool(const SampledWrite&)>& looks_encrypted = {});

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
