// Floods of detections for real-time protection: drops that many copies of
// the EICAR test text at once into a fresh watched folder, then one more, and
// reports how long after the drop the flood and the late one were all in
// quarantine. The floods follow one another against the same data folder, so
// that each later one meets the quarantine and history the earlier ones grew.
// Each detection goes through the package check first, against this
// machine's own dpkg database.
//   LOCALAPPDATA=<throw-away folder> talvo-realtime-flood-bench <empty folder> [count] [floods]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench_arguments.h"
#include "kit/sample_text.h"
#include "realtime/realtime_protection.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nothing more quarantined for this long: what is left will not come.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

double seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

void drop(const std::filesystem::path& folder, const std::string& name) {
  std::ofstream(folder / name, std::ios::binary) << talvo::test::eicar_text();
}

// Waits until `caught` threats more than at the start are in quarantine;
// how long it took, or none when it stalled.
std::optional<Clock::duration> until_caught(std::uint64_t before, std::uint64_t caught,
                                            Clock::time_point since) {
  std::uint64_t seen = talvo::realtime_status_snapshot().threats_caught;
  auto last_progress = Clock::now();
  while (seen - before < caught) {
    if (Clock::now() - last_progress > kGiveUpAfter) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t now = talvo::realtime_status_snapshot().threats_caught;
    if (now != seen) last_progress = Clock::now();
    seen = now;
  }
  return Clock::now() - since;
}

// One flood into `folder`, watched on its own; how long until all were in
// quarantine, or none when it stalled.
std::optional<Clock::duration> flood(const std::filesystem::path& folder, std::size_t count) {
  std::filesystem::create_directories(folder);
  const auto started = talvo::start_realtime({folder.string()});
  if (!started || !started->active) {
    std::fprintf(stderr, "real-time protection did not start: %s\n",
                 started ? "not active" : started.error().c_str());
    std::exit(1);
  }
  const std::uint64_t before = talvo::realtime_status_snapshot().threats_caught;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) drop(folder, "eicar-" + std::to_string(i) + ".com");
  drop(folder, "eicar-late.com");
  const std::optional<Clock::duration> all = until_caught(before, count + 1, start);
  const std::uint64_t caught = talvo::realtime_status_snapshot().threats_caught - before;
  talvo::stop_realtime();
  if (all) {
    std::printf("  all %zu in quarantine %.1f s after the drop\n", count + 1, seconds(*all));
  } else {
    std::printf("  stalled: %llu of %zu in quarantine\n", static_cast<unsigned long long>(caught),
                count + 1);
  }
  std::fflush(stdout);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::getenv("LOCALAPPDATA") == nullptr) {
    std::fputs(
        "usage: LOCALAPPDATA=<throw-away folder> talvo-realtime-flood-bench <empty folder> "
        "[count] [floods]\n",
        stderr);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  const std::size_t count = talvo::bench::argument(argc, argv, 2, 200);
  const std::size_t floods = talvo::bench::argument(argc, argv, 3, 3);
  std::printf("%zu floods of %zu detections dropped at once, then one more, in %s\n", floods, count,
              folder.c_str());
  bool all_caught = true;
  for (std::size_t n = 1; n <= floods; ++n) {
    std::printf("flood %zu:", n);
    all_caught = flood(folder / ("flood-" + std::to_string(n)), count).has_value() && all_caught;
  }
  std::printf("peak memory: %ld KiB\n", talvo::bench::peak_resident_kib());
  return all_caught ? 0 : 1;
}
