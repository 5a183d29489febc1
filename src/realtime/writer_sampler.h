#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"
#include "platform/proc/process_table.h"
#include "realtime/ransomware_candidate.h"

namespace talvo {

// One process a sample saw holding a file of the watched folders open to
// write, or mapped writable and shared, as the process table read it then.
struct SampledWrite {
  platform::FileIdentity file;
  std::string path;  // where the descriptor led, as bytes
  platform::ProcessInfo process;
  platform::WallNanos seen_at = 0;  // when the sample was taken, on the wall clock
};

// One look at the processes; tests hand in their own.
using WriteSampling = std::function<std::vector<SampledWrite>()>;

// The descriptors and shared writable mappings of the user's processes (the
// program's own aside) that lead into the watched folders; the processes
// that hold one open to write, or map one so, are read with their counters. Only what /proc shows:
// no other right needed.
std::vector<SampledWrite> sample_writers(const OwnProcess& own,
                                         const std::vector<std::string>& watched_folders,
                                         const std::filesystem::path& proc_root = "/proc");

// After a quiet spell a sample follows writes at once; during a burst, one
// at most this often.
inline constexpr std::chrono::milliseconds kSampleSpacing{100};
// What the samples saw is kept this long, at most kSampleLimit writes.
inline constexpr std::chrono::seconds kSampleMemory{60};
inline constexpr std::size_t kSampleLimit = 1024;

// Samples on a thread of its own whenever real-time protection sees writes,
// while the writer still holds the file, and remembers what it saw.
class WriterSampler {
 public:
  using Clock = std::chrono::steady_clock;

  static std::shared_ptr<WriterSampler> start(WriteSampling sampling,
                                              std::function<Clock::time_point()> now = Clock::now);
  WriterSampler(const WriterSampler&) = delete;
  WriterSampler& operator=(const WriterSampler&) = delete;
  ~WriterSampler();

  // Writes were seen in the watched folders.
  void poke();

  // What the samples of the last minute saw, the latest sight of each
  // process and file.
  std::vector<SampledWrite> recent() const;
  std::uint64_t samples_taken() const;

  struct State;

 private:
  explicit WriterSampler(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// What sampling has cost since the program started, for the benchmarks.
struct SamplingCost {
  std::uint64_t samples = 0;
  std::chrono::nanoseconds processor_time{};
};
SamplingCost sampling_cost();

}  // namespace talvo
