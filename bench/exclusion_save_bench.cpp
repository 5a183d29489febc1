// What 100,000 exclusions cost outside a scan: saving them (cleaning, de-
// duplication, writing, replacing the matcher), matching paths against them,
// and a cleaning run while they stand.
//
//   talvo-exclusion-save-bench [COUNT] [PATHS] [FILES]   (100000, 100000, 2000)
//
// The data folder and the cleaned folder are temporary folders of the run.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bench_arguments.h"
#include "cleaner/folder_cleaning.h"
#include "store/exclusion_matcher.h"
#include "store/settings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Mixed case and accents, with every tenth one repeated in another ASCII case,
// so that de-duplication has work to do.
std::vector<std::string> exclusions(std::uint64_t count) {
  std::vector<std::string> list;
  list.reserve(count);
  for (std::uint64_t i = 0; list.size() < count; ++i) {
    list.push_back(fmt::format("/Ailleurs/Éléments-{:06}/Sous-Dossier", i));
    if (i % 10 == 0 && list.size() < count) {
      list.push_back(fmt::format("/AILLEURS/Éléments-{:06}/sous-dossier", i));
    }
  }
  return list;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = talvo::bench::argument(argc, argv, 1, 100000);
  const std::uint64_t paths = talvo::bench::argument(argc, argv, 2, 100000);
  const std::uint64_t files = talvo::bench::argument(argc, argv, 3, 2000);
  const fs::path data = talvo::bench::fresh_folder("data");
  const fs::path temp = talvo::bench::fresh_folder("temp");
  ::setenv("LOCALAPPDATA", data.c_str(), 1);
  ::setenv("TEMP", temp.c_str(), 1);
  ::unsetenv("TMP");

  talvo::Settings settings = talvo::settings_get();
  settings.exclusions = exclusions(count);
  const auto save_start = Clock::now();
  const auto saved = talvo::settings_save(settings);
  const double save_seconds = seconds_since(save_start);
  if (!saved) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }

  const talvo::ExclusionMatcher matcher = talvo::current_exclusion_matcher();
  std::uint64_t hits = 0;
  const auto match_start = Clock::now();
  for (std::uint64_t i = 0; i < paths; ++i) {
    // Half of them lie below an exclusion.
    const std::string path =
        i % 2 == 0 ? fmt::format("/ailleurs/éléments-{:06}/sous-dossier/f{}.txt", i % count, i)
                   : fmt::format("/home/ana/Documents/Éléments-{:06}/f{}.txt", i % count, i);
    hits += matcher.excludes(path) ? 1 : 0;
  }
  const double match_seconds = seconds_since(match_start);

  for (std::uint64_t i = 0; i < files; ++i) {
    const fs::path folder = temp / fmt::format("d{:03}", i % 50);
    fs::create_directories(folder);
    std::ofstream(folder / fmt::format("f{}.tmp", i)) << "x";
  }
  const auto clean_start = Clock::now();
  const talvo::CleanReport report = talvo::clean_folders(false).value();
  const double clean_seconds = seconds_since(clean_start);

  fmt::print(
      "exclusions={} kept={} save={:.3f}s paths={} hits={} match={:.3f}s per_path={:.2f}us "
      "clean_files={} clean={:.3f}s\n",
      count, saved->exclusions.size(), save_seconds, paths, hits, match_seconds,
      paths > 0 ? match_seconds * 1e6 / static_cast<double>(paths) : 0.0, report.files_deleted,
      clean_seconds);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  fs::remove_all(data, ignored);
  return 0;
}
