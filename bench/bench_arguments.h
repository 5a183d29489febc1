#pragma once

// Helpers the benchmarks share: a fresh folder of the run and numbers from the
// command line.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#include <fmt/format.h>

namespace talvo::bench {

// A new folder under the system temporary folder, never the user's own.
inline std::filesystem::path fresh_folder(std::string_view role) {
  std::random_device random;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       fmt::format("talvo-bench-{}-{:08x}", role, random());
  std::filesystem::create_directories(folder);
  return folder;
}

// The number at argv[index], or `fallback` when there is none.
inline std::uint64_t argument(int argc, char** argv, int index, std::uint64_t fallback) {
  return argc > index ? std::strtoull(argv[index], nullptr, 10) : fallback;
}

}  // namespace talvo::bench
