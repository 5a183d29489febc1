// Benchmark of the cleaner.
//   talvo-clean-bench make DIR [FOLDERS FILES]   writes FOLDERS folders of FILES
//                                                small files (default 1000 x 100),
//                                                their times set three days back
//   talvo-clean-bench clean DIR                  cleans DIR as the temporary folder
// The clean prints the report, then "seconds=" and the wall time of the clean.
// Files just made have a status-change time of now, which no call can set
// back: the clean takes its clock a month ahead, so that the tree is old to it.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cleaner/folder_cleaning.h"
#include "platform/base/stand_in.h"
#include "platform/files/file_times.h"
#include "store/worker_records.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDay = 24LL * 3600 * 1'000'000'000;

class MonthAhead final : public talvo::platform::WallClock {
 public:
  talvo::platform::WallNanos now() override { return host_->now() + 30 * kDay; }

 private:
  std::shared_ptr<talvo::platform::WallClock> host_ = talvo::platform::WallClock::host();
};

bool set_old(const fs::path& file) {
  const time_t three_days_ago = std::time(nullptr) - 3 * 24 * 3600;
  const timespec times[2] = {{three_days_ago, 0}, {three_days_ago, 0}};
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

int make_tree(const fs::path& root, long folders, long files) {
  const std::string content(1024, 'x');
  for (long folder = 0; folder < folders; ++folder) {
    const fs::path dir = root / ("d" + std::to_string(folder));
    fs::create_directories(dir);
    for (long file = 0; file < files; ++file) {
      const fs::path path = dir / ("f" + std::to_string(file) + ".tmp");
      std::ofstream out(path, std::ios::binary);
      out.write(content.data(), static_cast<std::streamsize>(1 + (folder * files + file) % 1024));
      out.close();
      if (!out || !set_old(path)) return 1;
    }
  }
  return 0;
}

int clean_tree(const fs::path& root) {
  // The cleaner takes the temporary folder from the environment.
  ::setenv("TEMP", root.c_str(), 1);
  ::unsetenv("TMP");
  const talvo::platform::ScopedStandIn<talvo::platform::WallClock> clock(
      std::make_shared<MonthAhead>());
  const auto start = std::chrono::steady_clock::now();
  const talvo::CleanReport report = talvo::clean_folders(false).value();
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
