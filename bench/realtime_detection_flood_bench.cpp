// A flood of detections for real-time protection: drops that many copies of
// the EICAR test text at once into a fresh watched folder, then one more, and
// reports how long after the drop the flood and the late one were all in
// quarantine. Each detection goes through the package check first, against
// this machine's own dpkg database.
//   LOCALAPPDATA=<throw-away folder> talvo-realtime-flood-bench <empty folder> [count]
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::getenv("LOCALAPPDATA") == nullptr) {
    std::fputs(
        "usage: LOCALAPPDATA=<throw-away folder> talvo-realtime-flood-bench <empty folder> "
        "[count]\n",
        stderr);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "flood";
  const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 200;
  std::filesystem::create_directories(folder);
  const auto started = talvo::start_realtime({folder.string()});
  if (!started || !started->active) {
    std::fprintf(stderr, "real-time protection did not start: %s\n",
                 started ? "not active" : started.error().c_str());
    return 1;
  }
  const std::uint64_t before = talvo::realtime_status_snapshot().threats_caught;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) drop(folder, "eicar-" + std::to_string(i) + ".com");
  drop(folder, "eicar-late.com");
  const std::optional<Clock::duration> all = until_caught(before, count + 1, start);
  talvo::stop_realtime();

  std::printf("%zu detections dropped at once, then one more, in %s\n", count, folder.c_str());
  if (all) {
    std::printf("  all %zu in quarantine %.1f s after the drop\n", count + 1, seconds(*all));
  } else {
    std::printf(
        "  stalled: %llu of %zu in quarantine\n",
        static_cast<unsigned long long>(talvo::realtime_status_snapshot().threats_caught - before),
        count + 1);
  }
  std::printf("peak memory: %ld KiB\n", talvo::bench::peak_resident_kib());
  return all ? 0 : 1;
}
