// What a process holds: its open files and its working folder, by identity,
// read from a fixture tree laid out like /proc and from a live process.

#include "platform/proc/process_files.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

TEST(ProcessFiles, OpenRegularFilesAndTheWorkingFolderOfAFixtureProcess) {
  test::TempFolder proc;
  test::TempFolder files;
  const fs::path held = files.write("held.docx", "x");
  fs::create_directories(files / "work");
  fs::create_directories(proc / "42/fd");
  fs::create_symlink(held, proc / "42/fd/3");
  fs::create_symlink(files / "work", proc / "42/fd/4");        // a folder is no open file
  fs::create_symlink(files / "closed.txt", proc / "42/fd/5");  // closed meanwhile
  fs::create_directory_symlink(files / "work", proc / "42/cwd");

  const auto seen = read_process_files(42, proc.path());
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ(seen->open_files, (std::vector<FileIdentity>{*identity_of(held)}));
  EXPECT_EQ(seen->working_folder, identity_of(files / "work"));
  EXPECT_FALSE(read_process_files(43, proc.path())) << "a process that is gone";
}

TEST(ProcessFiles, ThisProcessHoldsTheFileItOpened) {
  test::TempFolder folder;
  const fs::path path = folder.write("ouvert.bin", "x");
  std::ifstream open_file(path);
  const auto seen = read_process_files(own_process_id());
  ASSERT_TRUE(seen) << seen.error();
  const FileIdentity identity = *identity_of(path);
  EXPECT_NE(std::ranges::find(seen->open_files, identity), seen->open_files.end());
  EXPECT_EQ(seen->working_folder, identity_of(fs::current_path()));
}

}  // namespace
}  // namespace talvo::platform
