#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/case_name.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::read_file;

// Runs a read on a thread of its own and says whether it answered. A read that
// hangs on a FIFO is set free by opening the FIFO for writing, so that the
// test ends either way.
bool answers(const std::function<void()>& read, const fs::path& fifo) {
  std::promise<void> done;
  std::future<void> answered = done.get_future();
  std::thread reader([&] {
    read();
    done.set_value();
  });
  const bool in_time = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!in_time) std::ofstream(fifo) << "";
  reader.join();
  return in_time;
}

void make_fifo(const fs::path& path) {
  ASSERT_EQ(std::system(("mkfifo '" + path.string() + "'").c_str()), 0);
}

struct FifoCase {
  const char* name;
  const char* file;
  std::function<bool()> read_empty;  // the read, true when it gave the empty value
};

void PrintTo(const FifoCase& c, std::ostream* out) {
  *out << c.name;
}

using FifoStore = test::DataFolderTable<FifoCase>;

TEST_P(FifoStore, AnswersAtOnceAsAnUnreadableFile) {
  const fs::path fifo = file(GetParam().file);
  fs::create_directories(folder());
  make_fifo(fifo);
  bool empty = false;
  EXPECT_TRUE(answers([&] { empty = GetParam().read_empty(); }, fifo));
  EXPECT_TRUE(empty);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FifoStore,
    testing::Values(FifoCase{"settings", "settings.json",
                             [] { return settings_load() == settings_default(); }},
                    // An earlier case of this process may have loaded the
                    // process-wide copy: what counts is that it answers.
                    FifoCase{"settings_first_use", "settings.json",
                             [] {
                               (void)settings_get();
                               return true;
                             }},
                    FifoCase{"stats", "stats.json", [] { return stats_load() == Stats{}; }},
                    FifoCase{"history", "history.json", [] { return history_load().empty(); }},
                    FifoCase{"history_summary", "history.json",
                             [] { return history_summary().events.empty(); }}),
    test::CaseName());

// What stands at a store's name and must be read as unreadable, then kept
// aside by the next change, without reading or allocating its size.
struct HostileCase {
  const char* name;
  std::function<void(const fs::path&)> plant;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr std::uintmax_t k100GB = 100ULL * 1000 * 1000 * 1000;

const HostileCase kHostile[] = {
    {"sparse_100_gb",
     [](const fs::path& path) {
       std::ofstream(path) << "";
       fs::resize_file(path, k100GB);
     }},
    {"link_to_dev_zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    {"one_byte_over_the_limit",
     [](const fs::path& path) {
       std::ofstream(path) << "";
       fs::resize_file(path, kStoreSizeLimit + 1);
     }},
};

// The names in the data folder that start with the store's kept-aside prefix.
std::vector<fs::path> kept_aside(const fs::path& folder, std::string_view store) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(std::string(store) + ".unreadable-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

void expect_kept_aside(const fs::path& folder, std::string_view store, const HostileCase& c) {
  const std::vector<fs::path> aside = kept_aside(folder, store);
  ASSERT_EQ(aside.size(), 1u);
  if (std::string_view(c.name) == "link_to_dev_zero") {
    EXPECT_EQ(fs::read_symlink(aside[0]), "/dev/zero");
  } else {
    EXPECT_GT(fs::file_size(aside[0]), kStoreSizeLimit);
  }
}

using HostileStore = test::DataFolderTable<HostileCase>;

TEST_P(HostileStore, HistoryReadsEmptyAndTheNextAddKeepsItAside) {
  fs::create_directories(folder());
  GetParam().plant(file("history.json"));
  EXPECT_TRUE(history_load().empty());
  EXPECT_TRUE(history_summary().events.empty());

  history_log_action("après", "");
  ASSERT_EQ(history_load().size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file("history.json"))));
  expect_kept_aside(folder(), "history.json", GetParam());
}

TEST_P(HostileStore, StatsReadZeroAndTheNextScanKeepsThemAside) {
  fs::create_directories(folder());
  GetParam().plant(file("stats.json"));
  EXPECT_EQ(stats_load(), Stats{});

  stats_record_scan(4, 1);
  EXPECT_EQ(stats_load().files_scanned, 4u);
  expect_kept_aside(folder(), "stats.json", GetParam());
}

TEST_P(HostileStore, SettingsReadAsDefaultsAndTheNextSaveKeepsThemAside) {
  fs::create_directories(folder());
  GetParam().plant(file("settings.json"));
  EXPECT_EQ(settings_load(), settings_default());

  Settings changed = settings_default();
  changed.heuristic = false;
  ASSERT_TRUE(settings_save(changed));
  EXPECT_EQ(settings_load(), changed);
  expect_kept_aside(folder(), "settings.json", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, HostileStore, testing::ValuesIn(kHostile), test::CaseName());

class StoreSizeLimit : public test::DataFolderTest {};

TEST_F(StoreSizeLimit, StoreAtTheLimitIsRead) {
  std::string text = R"({"files_scanned":7,"threats_blocked":0,"last_scan_epoch":0})";
  text.resize(kStoreSizeLimit, ' ');
  write("stats.json", text);
  EXPECT_EQ(stats_load().files_scanned, 7u);
}

}  // namespace
}  // namespace talvo
