// Event storms for real-time protection: for each count, writes that many
// small files as fast as it can into a fresh watched folder, three of them
// with the EICAR test text (the second, the middle and the last one), and
// reports how many files were scanned, how many threats were found, how long
// after the end of the storm the last one was quarantined, how many samples
// of who writes were taken and the processor time they cost, and the peak
// memory. The folders are left in place, so that another scanner can be run
// over the same files.
//   LOCALAPPDATA=<throw-away folder> talvo-realtime-storm-bench <empty folder> [count...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_arguments.h"
#include "kit/sample_text.h"
#include "realtime/realtime_protection.h"
#include "realtime/writer_sampler.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nothing scanned nor found for this long: what is left will not come.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

double ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct StormResult {
  std::size_t written = 0;
  std::uint64_t scanned = 0;
  std::uint64_t threats = 0;
  Clock::duration writing{};
  std::optional<Clock::duration> last_threat_after_storm;
  Clock::duration idle_after_storm{};
  talvo::SamplingCost sampling;
};

StormResult run_storm(const std::filesystem::path& folder, std::size_t count) {
  const std::vector<std::size_t> infected = {1, count / 2, count - 1};
  const talvo::RealtimeStatus before = talvo::realtime_status_snapshot();
  const talvo::SamplingCost sampled_before = talvo::sampling_cost();
  StormResult result;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    const bool threat = std::ranges::find(infected, i) != infected.end();
    std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary)
        << (threat ? talvo::test::eicar_text() : "contenu ordinaire " + std::to_string(i));
  }
  const auto written = Clock::now();
  result.written = count;
  result.writing = written - start;

  auto last_progress = Clock::now();
  talvo::RealtimeStatus seen = talvo::realtime_status_snapshot();
  while (Clock::now() - last_progress < kGiveUpAfter) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const talvo::RealtimeStatus now = talvo::realtime_status_snapshot();
    if (now.files_checked == seen.files_checked && now.threats_caught == seen.threats_caught) {
      continue;
    }
    last_progress = Clock::now();
    if (now.threats_caught - before.threats_caught == infected.size() &&
        !result.last_threat_after_storm) {
      result.last_threat_after_storm = last_progress - written;
    }
    seen = now;
    if (seen.files_checked - before.files_checked >= count && result.last_threat_after_storm) break;
  }
  result.idle_after_storm = last_progress - written;
  result.scanned = seen.files_checked - before.files_checked;
  result.threats = seen.threats_caught - before.threats_caught;
  const talvo::SamplingCost sampled = talvo::sampling_cost();
  result.sampling = {sampled.samples - sampled_before.samples,
                     sampled.processor_time - sampled_before.processor_time};
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::getenv("LOCALAPPDATA") == nullptr) {
    std::fputs(
        "usage: LOCALAPPDATA=<throw-away folder> talvo-realtime-storm-bench <empty folder> "
        "[count...]\n",
        stderr);
    return 2;
  }
  const std::filesystem::path parent = argv[1];
  std::vector<std::size_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::stoul(argv[i]));
  if (counts.empty()) counts = {10000, 100000};

  for (const std::size_t count : counts) {
    const std::filesystem::path folder = parent / ("storm-" + std::to_string(count));
    std::filesystem::create_directories(folder);
    const auto started = talvo::start_realtime({folder.string()});
    if (!started || !started->active) {
      std::fprintf(stderr, "real-time protection did not start: %s\n",
                   started ? "not active" : started.error().c_str());
      return 1;
    }
    const StormResult result = run_storm(folder, count);
    talvo::stop_realtime();
    std::printf("storm of %zu files in %s\n", count, folder.c_str());
    std::printf("  files written: %zu in %.0f ms\n", result.written, ms(result.writing));
    std::printf("  files scanned: %llu\n", static_cast<unsigned long long>(result.scanned));
    std::printf("  threats found: %llu of 3\n", static_cast<unsigned long long>(result.threats));
    if (result.last_threat_after_storm) {
      std::printf("  last threat quarantined: %.0f ms after the end of the storm\n",
                  ms(*result.last_threat_after_storm));
    } else {
      std::printf("  last threat quarantined: never\n");
    }
    std::printf("  idle: %.0f ms after the end of the storm\n", ms(result.idle_after_storm));
    std::printf("  writer samples: %llu, %.0f ms of processor time\n",
                static_cast<unsigned long long>(result.sampling.samples),
                ms(result.sampling.processor_time));
  }
  std::printf("peak memory: %ld KiB\n", talvo::bench::peak_resident_kib());
  return 0;
}
