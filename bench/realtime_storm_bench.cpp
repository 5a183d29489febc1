// An event storm for real-time protection: writes many small files into one
// watched folder as fast as it can, and reports how long the pipeline took to
// become idle again, how many files it scanned, how long the status took to
// answer meanwhile (the program's responsiveness) and the peak memory.
// Run it with LOCALAPPDATA pointing at a throw-away folder:
//   talvo-realtime-storm-bench <empty folder> [file count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "realtime/realtime_protection.h"

namespace {

using Clock = std::chrono::steady_clock;

long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

double ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: talvo-realtime-storm-bench <empty folder> [file count]\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int count = argc > 2 ? std::stoi(argv[2]) : 10000;
  if (!talvo::start_realtime({folder.string()}).active) {
    std::fputs("real-time protection did not start\n", stderr);
    return 1;
  }
  const long memory_before = peak_resident_kib();
  const auto start = Clock::now();
  Clock::duration slowest_status{};
  for (int i = 0; i < count; ++i) {
    std::ofstream(folder / ("f" + std::to_string(i) + ".txt")) << "contenu ordinaire " << i;
    if (i % 500 == 0) {
      const auto asked = Clock::now();
      (void)talvo::realtime_status_snapshot();
      slowest_status = std::max(slowest_status, Clock::now() - asked);
    }
  }
  const auto written = Clock::now();
  // Idle: nothing scanned for three quiet times in a row.
  std::uint64_t checked = talvo::realtime_status_snapshot().files_checked;
  auto last_change = Clock::now();
  while (Clock::now() - last_change < std::chrono::milliseconds(3600)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint64_t now_checked = talvo::realtime_status_snapshot().files_checked;
    if (now_checked != checked) {
      checked = now_checked;
      last_change = Clock::now();
    }
  }
  const auto idle = last_change;
  talvo::stop_realtime();
  std::printf("files written: %d in %.0f ms\n", count, ms(written - start));
  std::printf("files scanned: %llu\n", static_cast<unsigned long long>(checked));
  std::printf("idle after: %.0f ms from the first write\n", ms(idle - start));
  std::printf("slowest status answer: %.2f ms\n", ms(slowest_status));
  std::printf("peak memory: %ld KiB (%ld KiB before the storm)\n", peak_resident_kib(),
              memory_before);
  return 0;
}
