// What a long exclusion list costs a scan, per file read: one folder of small
// files is scanned without exclusions and then with COUNT of them (none of
// which covers the folder), and the difference is divided by the files read.
//
//   talvo-exclusion-bench [COUNT] [FILES]   (20000 exclusions, 2000 files)
//
// The settings live in a temporary data folder of the run, never the user's.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "bench_arguments.h"
#include "engine/compiled_rules.h"
#include "engine/scan_engine.h"
#include "store/settings.h"

namespace {

namespace fs = std::filesystem;

void write_tree(const fs::path& tree, std::uint64_t files) {
  for (std::uint64_t i = 0; i < files; ++i) {
    std::ofstream(tree / fmt::format("Dossier-{:03}", i % 50) / fmt::format("fichier-{}.txt", i))
        << "rien à signaler " << i;
  }
}

void make_folders(const fs::path& tree) {
  for (int i = 0; i < 50; ++i) fs::create_directories(tree / fmt::format("Dossier-{:03}", i));
}

// Mixed case and accents, so that every comparison has real lower-casing to do.
std::vector<std::string> exclusions(std::uint64_t count) {
  std::vector<std::string> list;
  list.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    list.push_back(fmt::format("/Ailleurs/Éléments-{:05}/Sous-Dossier", i));
  }
  return list;
}

bool save_exclusions(std::vector<std::string> list) {
  talvo::Settings settings = talvo::settings_get();
  settings.exclusions = std::move(list);
  return talvo::settings_save(std::move(settings)).has_value();
}

// Best of three scans, in seconds.
double best_scan_seconds(const fs::path& tree, std::uint64_t& files) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto started = std::chrono::steady_clock::now();
    const talvo::ScanSummary summary =
        talvo::scan_path_silent(tree.native(), talvo::kUserScanReadCap);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    files = summary.files_scanned;
    if (run == 0 || seconds.count() < best) best = seconds.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = talvo::bench::argument(argc, argv, 1, 20000);
  const std::uint64_t wanted_files = talvo::bench::argument(argc, argv, 2, 2000);
  const fs::path data = talvo::bench::fresh_folder("data");
  const fs::path tree = talvo::bench::fresh_folder("tree");
  ::setenv("LOCALAPPDATA", data.c_str(), 1);
  make_folders(tree);
  write_tree(tree, wanted_files);
  talvo::warm_up_rules();

  std::uint64_t files = 0;
  if (!save_exclusions({})) return 1;
  const double plain = best_scan_seconds(tree, files);
  if (!save_exclusions(exclusions(count))) return 1;
  const double excluded = best_scan_seconds(tree, files);
  (void)save_exclusions({});

  const double per_file_ms = files > 0 ? (excluded - plain) * 1000.0 / files : 0.0;
  fmt::print("files={} exclusions={} plain={:.3f}s with_exclusions={:.3f}s per_file={:.4f}ms\n",
             files, count, plain, excluded, per_file_ms);
  std::error_code ignored;
  fs::remove_all(tree, ignored);
  fs::remove_all(data, ignored);
  return 0;
}
