/*
 * Tests how stores are written to disk. Links planted in the data folder are not followed, whether
 * they sit at a store's name, at its lock's name or at the old temporary name, so a file outside
 * the folder keeps its content. A leftover temporary file does not block a save. Files written by
 * a child process come out owner read-write, and the folders owner-only, whatever the umask.
 * PlantedLinks keeps a second TempFolder outside the data folder, holding the document that must
 * stay intact.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/case_name.h"
#include "kit/child_process.h"
#include "store/data_folder.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempFolder;

// Default settings that differ only in one exclusion, so the test can tell which save was read
// back.
Settings with_exclusion(std::string path) {
  Settings settings = settings_default();
  settings.exclusions = {std::move(path)};
  return settings;
}

class PlantedLinks : public test::DataFolderTest {
 protected:
  // A file outside the data folder that a planted link points to.
  fs::path outside_target() const { return outside_.write("document.txt", "à garder"); }
  // The content is compared with what outside_target wrote, so any write through a link shows
  // here.
  void expect_outside_intact() const {
    EXPECT_EQ(read_file(outside_ / "document.txt"), "à garder");
  }

 private:
  TempFolder outside_;
};

// The temporary file of a save has a random name of its own: a link or a file
// at the name that saves once used is neither written through nor in the way.
TEST_F(PlantedLinks, SettingsTemporaryLinkIsNeverWrittenThrough) {
  ASSERT_TRUE(settings_save(with_exclusion("/avant")));
  // The link sits where a temporary file named "settings.json.tmp" would go, and it is still
  // present afterwards.
  fs::create_symlink(outside_target(), file("settings.json.tmp"));

  const auto saved = settings_save(with_exclusion("/après"));
  ASSERT_TRUE(saved) << saved.error();
  expect_outside_intact();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file("settings.json"))));
  EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{"/après"});
  // The planted link is left as it was, so it still shows among the names.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"settings.json", "settings.json.tmp", "settings.lock"}));
}

TEST_F(PlantedLinks, SettingsTemporaryLeftByAFailedSaveIsNoHindrance) {
  // A plain file at that name is neither removed nor in the save's way.
  write("settings.json.tmp", "reste d’un échec");
  ASSERT_TRUE(settings_save(with_exclusion("/après")));
  EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{"/après"});
  EXPECT_EQ(names(),
            (std::vector<std::string>{"settings.json", "settings.json.tmp", "settings.lock"}));
}

TEST_F(PlantedLinks, LinkInTheStoresPlaceIsReplacedNotFollowed) {
  fs::create_directories(folder());
  // Both stores get a link to the same outside file, so either one writing through it would change
  // the document.
  for (const char* name : {"stats.json", "history.json"}) {
    fs::create_symlink(outside_target(), file(name));
  }
  stats_record_scan(3, 0);
  history_log_action("a", "b");
  expect_outside_intact();
  for (const char* name : {"stats.json", "history.json"}) {
    // symlink_status checks the entry itself: the link must now be a regular file, not a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file(name)))) << name;
  }
  EXPECT_EQ(stats_load().files_scanned, 3u);
  EXPECT_EQ(history_load().size(), 1u);
}

TEST_F(PlantedLinks, LinkInTheLockFilesPlaceIsNotFollowed) {
  fs::create_directories(folder());
  // A link at the lock's name must not be followed when the lock is taken.
  fs::create_symlink(outside_target(), file("history.lock"));
  history_log_action("a", "b");
  expect_outside_intact();
  EXPECT_EQ(history_load().size(), 1u);
}

// Every store written once by another process started under the umask.
struct ModeCase {
  const char* name;
  const char* umask;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << c.name;
}

using StoreModes = test::DataFolderTable<ModeCase>;

TEST_P(StoreModes, FilesArePrivateAndTheFolderClosedWhateverTheUmask) {
  TempFolder output;
  // The shell sets the umask and then execs the helper, passed as $0, with "every-store", so the
  // helper runs under that umask.
  auto writer = test::ChildProcess::start(
      "/bin/sh",
      {"-c", std::string("umask ") + GetParam().umask + " && exec \"$0\" every-store",
       TALVO_STORE_WRITER_PATH},
      output / "out");
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_EQ(writer->wait_for_exit(std::chrono::seconds(60)), 0) << read_file(output / "out");

  const auto mode = [](const fs::path& path) {
    // Masking keeps only the permission bits, leaving out the file type.
    return fs::symlink_status(path).permissions() & fs::perms::mask;
  };
  EXPECT_EQ(mode(folder()), fs::perms::owner_all);
  EXPECT_EQ(mode(folder() / "quarantine"), fs::perms::owner_all);
  const std::vector<std::string> files = {"history.json",  "history.lock", "settings.json",
                                          "settings.lock", "stats.json",   "stats.lock"};
  std::vector<std::string> found = names();
  // The quarantine folder is left out here because its mode is checked above.
  std::erase(found, "quarantine");
  EXPECT_EQ(found, files);
  for (const std::string& name : files) {
    EXPECT_EQ(mode(file(name)), fs::perms::owner_read | fs::perms::owner_write) << name;
  }
}

// A umask of 000 would allow group and other bits, and 277 would take away owner write. The same
// expected modes under all three show the umask does not decide them.
INSTANTIATE_TEST_SUITE_P(Table, StoreModes,
                         testing::Values(ModeCase{"open_umask", "000"},
                                         ModeCase{"narrow_umask", "277"},
                                         ModeCase{"usual_umask", "022"}),
                         test::CaseName());

}  // namespace
}  // namespace talvo
