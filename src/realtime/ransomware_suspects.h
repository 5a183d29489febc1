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

// A changed file of the burst, and when it last changed.
struct BurstFile {
  platform::FileIdentity file;
  platform::WallNanos changed = 0;
};

// The processes shown to have written the changed files of this burst: the
// kernel named them writing one of `files` at or after its last change, or a
// sample taken since the burst began (`burst_start`, its first change) saw
// them hold one open to write or mapped writable and shared. With
// `looks_encrypted`, such a sample of any other file counts too when that
// file looks encrypted now. An older write, a working folder, a file held
// open to read and a write anywhere else prove nothing. Only processes that
// may be suspected count; one still running comes with its counters of
// `table`, one that has ended with those of its last sample, or as the
// kernel named it.
std::vector<ProvenWriter> proven_writers(
    const std::vector<platform::ProcessInfo>& table, const OwnProcess& own,
    std::span<const BurstFile> files, platform::WallNanos burst_start, const SuspectView& view,
    const std::function<bool(const SampledWrite&)>& looks_encrypted = {});

// Adds the writers of a sample to those of the window, each process once
// with its latest counters; at most kProvenWriterLimit are kept.
void note_proven_writers(std::vector<ProvenWriter>& window, std::vector<ProvenWriter> seen);

// The proven writer that had ended by the alert and wrote most (its last
// seen growth): it is named, and nothing else is stopped in its place.
std::optional<ProvenWriter> ended_writer(const std::vector<ProvenWriter>& proven,
                                         const std::vector<platform::ProcessInfo>& table,
                                         const IoBaseline& baseline);

// The live process that started proven writers that have all ended: the
// user's own, one that may be suspected, the parent of at least two of them
// (the most, on a tie the first in the table). It answers for them.
struct WritersMaker {
  std::size_t index = 0;             // in the table
  std::vector<std::string> writers;  // the labels of those it started, each once
  std::size_t started = 0;
};
std::optional<WritersMaker> writers_maker(const std::vector<ProvenWriter>& proven,
                                          const std::vector<platform::ProcessInfo>& table,
                                          const OwnProcess& own);

}  // namespace talvo
