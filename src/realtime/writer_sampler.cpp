/*
 * Finds which of the user's processes hold files of the watched folders open to write, by reading
 * /proc, and runs that search on its own thread when writes are reported. The thread waits for a
 * poke and keeps samples at least kSampleSpacing apart. remember stores each write in State with
 * the time of the injected clock, one sighting per file and process, aged out after kSampleMemory
 * and capped at kSampleLimit. Process-wide counters add up samples and their processor time for
 * sampling_cost.
 */
#include "realtime/writer_sampler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "logs/startup_log.h"
#include "platform/proc/process_files.h"
#include "realtime/watch_events.h"

namespace talvo {
namespace {

std::atomic<std::uint64_t> samples_so_far{0};
std::atomic<std::int64_t> sampling_nanoseconds{0};

// The folders as the kernel names the files below them.
std::vector<std::string> real_paths(const std::vector<std::string>& folders) {
  std::vector<std::string> paths;
  for (const std::string& folder : folders) {
    std::error_code error;
    // The canonical form resolves links, so the folders match the resolved paths the kernel gives
    // for open files; a folder that cannot be resolved is kept as given.
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    paths.push_back(error ? folder : real.native());
  }
  return paths;
}

bool same_sight(const SampledWrite& a, const SampledWrite& b) {
  // The start time tells apart two processes that had the same pid in turn.
  return a.file == b.file && a.process.pid == b.process.pid &&
         a.process.start_ticks == b.process.start_ticks;
}

}  // namespace

std::vector<SampledWrite> sample_writers(const OwnProcess& own,
                                         const std::vector<std::string>& watched_folders,
                                         const std::filesystem::path& proc_root) {
  const std::vector<std::string> folders = real_paths(watched_folders);
  const auto inside = [&](std::string_view path) {
    return std::ranges::any_of(
        folders, [&](const std::string& folder) { return is_within_folder(path, folder); });
  };
  std::vector<SampledWrite> found;
  for (const std::uint32_t pid : platform::process_ids_of_user(own.uid, proc_root)) {
    if (pid == own.pid) continue;
    auto files = platform::read_open_files(pid, inside, proc_root);
    // A process whose descriptors cannot be read is skipped; failing to read its mappings only
    // loses those.
    if (!files) continue;
    if (auto mapped = platform::read_shared_writable_maps(pid, inside, proc_root)) {
      files->insert(files->end(), mapped->begin(), mapped->end());
    }
    std::optional<platform::ProcessInfo> process;
    for (const platform::DescriptorFile& file : *files) {
      if (!file.for_writing) continue;
      if (!process) process = platform::read_process_info(pid, proc_root);
      if (!process) break;  // it ended meanwhile
      found.push_back({file.identity, file.path, *process, platform::wall_clock_now()});
    }
  }
  return found;
}

struct WriterSampler::State {
  struct Sighting {
    SampledWrite write;
    Clock::time_point seen;
  };

  WriteSampling sampling;
  std::function<Clock::time_point()> now;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool poked = false;
  bool stopping = false;
  std::vector<Sighting> sightings;  // oldest first
  std::uint64_t samples = 0;
  std::thread thread;

  void forget_old(Clock::time_point at) {
    // Dropped once exactly kSampleMemory old: a sight at 0 s goes at 60 s.
    std::erase_if(sightings,
                  [&](const Sighting& sighting) { return at - sighting.seen >= kSampleMemory; });
  }

  void remember(std::vector<SampledWrite> writes, Clock::time_point at) {
    std::lock_guard lock(mutex);
    ++samples;
    forget_old(at);
    for (SampledWrite& write : writes) {
      // An earlier sight of the same file and process is dropped, so the newest moves to the back
      // with the latest time.
      std::erase_if(sightings,
                    [&](const Sighting& known) { return same_sight(known.write, write); });
      sightings.push_back({std::move(write), at});
    }
    if (sightings.size() > kSampleLimit) {
      // The oldest go first: with 1030 sightings the first 6 are erased, leaving 1024.
      sightings.erase(sightings.begin(), sightings.begin() + static_cast<std::ptrdiff_t>(
                                                                 sightings.size() - kSampleLimit));
    }
  }

  std::vector<SampledWrite> sample_once() {
    const std::chrono::nanoseconds before = platform::own_thread_cpu_time();
    std::vector<SampledWrite> writes;
    try {
      writes = sampling();
    } catch (const std::exception& error) {
      log_startup(std::string("temps réel : relevé des écritures impossible : ") + error.what());
    }
    samples_so_far.fetch_add(1);
    // Measured on this thread's own CPU clock, so only the sampling's work counts, whether it
    // succeeded or threw.
    sampling_nanoseconds.fetch_add((platform::own_thread_cpu_time() - before).count());
    return writes;
  }

  void run() {
    // The first writes after a quiet spell are sampled at once. The spacing
    // is kept by the real clock, whatever clock tells the age of a sight.
    Clock::time_point last = Clock::now() - kSampleSpacing;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopping || poked; });
      if (stopping) return;
      // Waits out the spacing, leaving early only to stop; pokes during this wait are served by
      // the coming sample. Example: a sample ending at 30 ms and a poke at 40 ms give the next at
      // 130 ms.
      if (changed.wait_until(lock, last + kSampleSpacing, [&] { return stopping; })) return;
      poked = false;
      // Unlocked for the sample so poke and recent are not held up, and because remember takes the
      // lock itself.
      lock.unlock();
      std::vector<SampledWrite> writes = sample_once();
      remember(std::move(writes), now());
      lock.lock();
      // The spacing runs from the end of a sample, so that a sample slowed
      // down never brings the next one closer.
      last = Clock::now();
    }
  }
};

WriterSampler::WriterSampler(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<WriterSampler> WriterSampler::start(WriteSampling sampling,
                                                    std::function<Clock::time_point()> now) {
  auto state = std::make_shared<State>();
  state->sampling = std::move(sampling);
  state->now = std::move(now);
  try {
    // The thread gets a raw pointer; the destructor joins it before the State can be released.
    state->thread = std::thread([raw = state.get()] { raw->run(); });
  } catch (const std::system_error& error) {
    log_startup(std::string("temps réel : relevé des écritures impossible : ") + error.what());
    return nullptr;
  }
  return std::shared_ptr<WriterSampler>(new WriterSampler(std::move(state)));
}

WriterSampler::~WriterSampler() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  // Stopping is set under the lock so neither wait in run can miss it; join waits out a sample in
  // progress.
  state_->thread.join();
}

void WriterSampler::poke() {
  {
    std::lock_guard lock(state_->mutex);
    // A pending poke already ensures a sample, so repeated writes cost only the lock.
    if (state_->poked) return;
    state_->poked = true;
  }
  state_->changed.notify_all();
}

std::vector<SampledWrite> WriterSampler::recent() const {
  const Clock::time_point at = state_->now();
  std::lock_guard lock(state_->mutex);
  std::vector<SampledWrite> writes;
  for (const State::Sighting& sighting : state_->sightings) {
    if (at - sighting.seen < kSampleMemory) writes.push_back(sighting.write);
  }
  return writes;
}

std::uint64_t WriterSampler::samples_taken() const {
  std::lock_guard lock(state_->mutex);
  return state_->samples;
}

SamplingCost sampling_cost() {
  return {samples_so_far.load(), std::chrono::nanoseconds(sampling_nanoseconds.load())};
}

}  // namespace talvo
