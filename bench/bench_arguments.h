#pragma once

// Helpers the benchmarks share: a fresh folder of the run, numbers from the
// command line and the peak memory.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/proc/proc_text.h"

namespace talvo::bench {

// A new folder under the system temporary folder, never the user's own.
inline std::filesystem::path fresh_folder(std::string_view role) {
  std::random_device random;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / fmt::format("talvo-bench-{}-{:08x}", role, random());
  std::filesystem::create_directories(folder);
  return folder;
}

// The number at argv[index], or `fallback` when there is none.
inline std::uint64_t argument(int argc, char** argv, int index, std::uint64_t fallback) {
  return argc > index ? std::strtoull(argv[index], nullptr, 10) : fallback;
}

// A figure of the process's memory in KiB from /proc/self/status (VmHWM the
// peak so far, VmRSS now); -1 when unknown.
inline long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  const std::string text{std::istreambuf_iterator<char>(status), {}};
  const auto value = platform::key_value(text, field);
  if (!value) return -1;
  const auto tokens = platform::split_blanks(*value);
  if (tokens.empty()) return -1;
  return platform::whole_number<long>(tokens[0]).value_or(-1);
}

inline long peak_resident_kib() {
  return status_kib("VmHWM");
}

}  // namespace talvo::bench
