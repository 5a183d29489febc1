// Benchmark of the cleaner.
//   talvo-clean-bench make DIR [FOLDERS FILES]   writes FOLDERS folders of FILES
//                                                small files (default 1000 x 100)
//   talvo-clean-bench clean DIR                  cleans DIR as the temporary folder
// The clean prints the report, then "seconds=" and the wall time of the clean.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cleaner/folder_cleaning.h"
#include "store/worker_records.h"

namespace {

namespace fs = std::filesystem;

int make_tree(const fs::path& root, long folders, long files) {
  const std::string content(1024, 'x');
  for (long folder = 0; folder < folders; ++folder) {
    const fs::path dir = root / ("d" + std::to_string(folder));
    fs::create_directories(dir);
    for (long file = 0; file < files; ++file) {
      std::ofstream out(dir / ("f" + std::to_string(file) + ".tmp"), std::ios::binary);
      out.write(content.data(), static_cast<std::streamsize>(1 + (folder * files + file) % 1024));
      if (!out) return 1;
    }
  }
  return 0;
}

int clean_tree(const fs::path& root) {
  // The cleaner takes the temporary folder from the environment.
  ::setenv("TEMP", root.c_str(), 1);
  ::unsetenv("TMP");
  const auto start = std::chrono::steady_clock::now();
  const talvo::CleanReport report = talvo::clean_folders(false);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%s\nseconds=%.3f\n", talvo::clean_report_to_json(report).c_str(), elapsed.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "make") {
    return make_tree(argv[2], argc > 3 ? std::atol(argv[3]) : 1000,
                     argc > 4 ? std::atol(argv[4]) : 100);
  }
  if (mode == "clean" && argc == 3) return clean_tree(argv[2]);
  std::fputs("usage: talvo-clean-bench make DIR [FOLDERS FILES] | clean DIR\n", stderr);
  return 2;
}
