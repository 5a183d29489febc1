// What a process holds: its open files by identity, with the path and the
// access mode of each, read from a fixture tree laid out like /proc and from
// a live process; and which processes are a user's.

#include "platform/proc/process_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// fdinfo texts as the kernel writes them: tab after the colon.
struct FdinfoCase {
  std::string name;
  std::string text;
  // nullopt where the flags line is missing or unreadable as octal; otherwise whether the access
  // mode asks for writing.
  std::optional<bool> writes;
};

void PrintTo(const FdinfoCase& c, std::ostream* out) {
  *out << c.name;
}

class Fdinfo : public testing::TestWithParam<FdinfoCase> {};

// Only the access mode in the low two bits of the octal flags decides. 0100000 ends in mode 0 and
// gives false. 0100001 and 0102001 end in 1, and 02100002 in 2, so they give true. The digit 9 in
// "FlagsNotOctal" makes the whole value unreadable.
TEST_P(Fdinfo, TheAccessModeOfTheFlagsTellsAWriter) {
  EXPECT_EQ(fdinfo_opens_for_writing(GetParam().text), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fdinfo,
    testing::Values(
        FdinfoCase{"ReadOnly", "pos:\t0\nflags:\t0100000\nmnt_id:\t25\nino:\t1234\n", false},
        FdinfoCase{"WriteOnly", "pos:\t65536\nflags:\t0100001\nmnt_id:\t25\nino:\t1234\n", true},
        FdinfoCase{"ReadWrite", "pos:\t0\nflags:\t02100002\nmnt_id:\t25\nino:\t1234\n", true},
        FdinfoCase{"AppendOnly", "pos:\t0\nflags:\t0102001\nmnt_id:\t25\n", true},
        FdinfoCase{"NoFinalNewline", "pos:\t0\nflags:\t0100001", true},
        FdinfoCase{"NoFlags", "pos:\t0\nmnt_id:\t25\n", std::nullopt},
        FdinfoCase{"FlagsNotOctal", "pos:\t0\nflags:\t0100009\n", std::nullopt},
        FdinfoCase{"Empty", "", std::nullopt}),
    test::CaseName());

// Builds a fake /proc/42 whose fd entries are symlinks to real files, with fdinfo texts beside
// them. Descriptor 5 points at a folder and 6 at a file that does not exist; neither has fdinfo,
// and both are expected to be left out.
TEST(ProcessFiles, OpenRegularFilesWithTheirModeInAFixtureProcess) {
  test::TempFolder proc;
  test::TempFolder files;
  const fs::path read_only = files.write("lu.docx", "x");
  const fs::path written = files.write("ecrit.docx", "y");
  const fs::path elsewhere = files.write("ailleurs/copie.bak", "z");
  fs::create_directories(files / "work");
  fs::create_directories(proc / "42/fd");
  fs::create_directories(proc / "42/fdinfo");
  fs::create_symlink(read_only, proc / "42/fd/3");
  fs::create_symlink(written, proc / "42/fd/4");
  fs::create_symlink(files / "work", proc / "42/fd/5");        // a folder is no open file
  fs::create_symlink(files / "closed.txt", proc / "42/fd/6");  // closed meanwhile
  fs::create_symlink(elsewhere, proc / "42/fd/7");
  proc.write("42/fdinfo/3", "pos:\t0\nflags:\t0100000\nmnt_id:\t25\n");
  proc.write("42/fdinfo/4", "pos:\t0\nflags:\t0100002\nmnt_id:\t25\n");
  proc.write("42/fdinfo/7", "pos:\t0\nflags:\t0100001\nmnt_id:\t25\n");

  // The empty filter keeps every regular file. The last argument points the reader at the fixture
  // root instead of the real /proc.
  auto seen = read_open_files(42, {}, proc.path());
  ASSERT_TRUE(seen) << seen.error();
  // Sorted by path because directory order is not fixed; ailleurs/copie.bak, ecrit.docx and
  // lu.docx sort in that order.
  std::ranges::sort(*seen, {}, &DescriptorFile::path);
  EXPECT_EQ(*seen,
            (std::vector<DescriptorFile>{{*identity_of(elsewhere), elsewhere.string(), true},
                                         {*identity_of(written), written.string(), true},
                                         {*identity_of(read_only), read_only.string(), false}}));

  // The trailing slash keeps a sibling folder whose name merely starts with the temp folder's name
  // from passing. The filter also rejects the ailleurs subfolder, leaving ecrit.docx and lu.docx.
  const std::string inside = files.path().string() + "/";
  const auto wanted = [&](std::string_view path) {
    return path.starts_with(inside) && !path.starts_with(inside + "ailleurs/");
  };
  seen = read_open_files(42, wanted, proc.path());
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ(seen->size(), 2u) << "only the paths it wants";
  // There is no 43 entry, so the read reports an error instead of an empty list.
  EXPECT_FALSE(read_open_files(43, {}, proc.path())) << "a process that is gone";
}

// Runs against the live /proc. Both streams stay open for the whole test, so their descriptors
// exist while read_open_files reads them.
TEST(ProcessFiles, ThisProcessHoldsOneFileToReadAndOneToWrite) {
  test::TempFolder folder;
  const fs::path read_path = folder.write("ouvert.bin", "x");
  const fs::path write_path = folder / "ecrit.bin";
  std::ifstream reading(read_path);
  std::ofstream writing(write_path);
  const auto seen = read_open_files(own_process_id());
  ASSERT_TRUE(seen) << seen.error();
  const auto mode_of = [&](const fs::path& path) -> std::optional<bool> {
    const FileIdentity identity = *identity_of(path);
    // Files are matched by identity rather than by path; the path is then checked on its own.
    const auto found = std::ranges::find(*seen, identity, &DescriptorFile::identity);
    if (found == seen->end()) return std::nullopt;
    EXPECT_EQ(found->path, path.string());
    return found->for_writing;
  };
  EXPECT_EQ(mode_of(read_path), false);
  EXPECT_EQ(mode_of(write_path), true);
}

// Only numeric directories count here. "self" and the plain file "9" are skipped, and "007" is not
// read as a second 7. The test creates the entries itself, so they belong to its user, and own + 1
// matches none of them.
TEST(ProcessIdsOfUser, TheEntriesOfTheUsersProcesses) {
  test::TempFolder proc;
  fs::create_directories(proc / "7");
  fs::create_directories(proc / "8");
  fs::create_directories(proc / "self");
  fs::create_directories(proc / "007");
  proc.write("9", "a file, not a process");
  const std::uint32_t own = own_user_id();
  std::vector<std::uint32_t> pids = process_ids_of_user(own, proc.path());
  std::ranges::sort(pids);
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{7, 8}));
  EXPECT_TRUE(process_ids_of_user(own + 1, proc.path()).empty());

  // Against the real /proc, this test process must appear among its own user's processes.
  const std::vector<std::uint32_t> live = process_ids_of_user(own);
  EXPECT_NE(std::ranges::find(live, own_process_id()), live.end());
}

}  // namespace
}  // namespace talvo::platform
