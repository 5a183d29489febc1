// What dpkg's database says about a package's files: its lines as dpkg 1.21
// on Debian 12 writes them, then real files of this machine.
#include "platform/system/dpkg_package_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/package_database.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/system/dpkg_package_index.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Each sums line holds an md5, two blanks, then the path without its leading slash, and a lookup
// takes the absolute path. A CRLF ending still matches and a blank inside the path is kept. A sum
// that is not hex, a single blank, a path lacking its slash and a shorter prefix of a listed path
// all give nothing.
TEST(DpkgSums, GiveTheRecordedMd5OfThePath) {
  constexpr std::string_view kSums =
      "1c9ad85f7ec5e8ce1e7b5dcb0fd4d9a2  usr/bin/dpkg\n"
      "d41d8cd98f00b204e9800998ecf8427e  usr/share/doc/dpkg/a b\r\n"
      "NOTAHEXSUM7ec5e8ce1e7b5dcb0fd4d9  usr/bin/odd\n"
      "1c9ad85f7ec5e8ce1e7b5dcb0fd4d9a2 usr/bin/one-blank";
  EXPECT_EQ(md5_in_sums(kSums, "/usr/bin/dpkg"), "1c9ad85f7ec5e8ce1e7b5dcb0fd4d9a2");
  EXPECT_EQ(md5_in_sums(kSums, "/usr/share/doc/dpkg/a b"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_in_sums(kSums, "/usr/bin/odd"), std::nullopt);
  EXPECT_EQ(md5_in_sums(kSums, "/usr/bin/one-blank"), std::nullopt);
  EXPECT_EQ(md5_in_sums(kSums, "usr/bin/dpkg"), std::nullopt);
  EXPECT_EQ(md5_in_sums(kSums, "/usr/bin/dpk"), std::nullopt);
}

// Conffiles lines start with a blank, then the path and md5, then an optional flag. The empty
// first line is skipped. A word in place of the md5, as for /etc/x, gives nothing, as does a
// prefix of a listed path.
TEST(DpkgConffiles, GiveTheRecordedMd5WithOrWithoutAFlag) {
  constexpr std::string_view kConffiles =
      "\n /etc/dpkg/dpkg.cfg f4237c5d4f2cb4a6d5e8a4f8f8f43f4d\n"
      " /etc/cron.daily/dpkg 94ea3ee1f4b2d7a1f2e7d3e3a3b4c5d6 obsolete\n"
      " /etc/x newconffile\n";
  EXPECT_EQ(md5_in_conffiles(kConffiles, "/etc/dpkg/dpkg.cfg"), "f4237c5d4f2cb4a6d5e8a4f8f8f43f4d");
  EXPECT_EQ(md5_in_conffiles(kConffiles, "/etc/cron.daily/dpkg"),
            "94ea3ee1f4b2d7a1f2e7d3e3a3b4c5d6");
  EXPECT_EQ(md5_in_conffiles(kConffiles, "/etc/x"), std::nullopt);
  EXPECT_EQ(md5_in_conffiles(kConffiles, "/etc/dpkg/dpkg"), std::nullopt);
}

TEST(DpkgPackageFilesOnThisMachine, KnowTheRecordOfDpkgItself) {
  if (!std::filesystem::exists(std::filesystem::path(kDpkgDatabase) / "status")) {
    GTEST_SKIP() << "no dpkg database here";
  }
  // The outer expected fails only when the database cannot be read. The inner optional is empty
  // when no package owns the path.
  const auto record = package_file_record("/usr/bin/dpkg", kDpkgDatabase);
  ASSERT_TRUE(record) << record.error();
  ASSERT_TRUE(*record);
  EXPECT_EQ((*record)->package, "dpkg");
  EXPECT_EQ((*record)->md5.size(), 32u);
  // bash lists /bin/bash, dpkg /usr/bin/dpkg: each is found by its other name.
  for (const auto& [path, package] : {std::pair{"/usr/bin/bash", "bash"}, {"/bin/dpkg", "dpkg"}}) {
    // The aliases resolve only where /bin is a symlink. Without one, break skips both aliases.
    if (!std::filesystem::is_symlink("/bin")) break;
    const auto aliased = package_file_record(path, kDpkgDatabase);
    ASSERT_TRUE(aliased) << aliased.error();
    ASSERT_TRUE(*aliased) << path;
    EXPECT_EQ((*aliased)->package, package);
  }
  const auto nobody = package_file_record("/usr/bin/no-such-file-of-any-package", kDpkgDatabase);
  ASSERT_TRUE(nobody) << nobody.error();
  EXPECT_FALSE(*nobody);
}

// A lookup reads the database itself: a dpkg-query of anyone's has no say.
TEST(DpkgPackageFiles, AreReadWithoutAnyDpkgQuery) {
  const test::TempFolder files;
  const test::TempFolder database;
  const fs::path file = files.write("usr/bin/outil", "contenu\n");
  test::write_package_database(database.path(), "outils", {file});
  // No system program folders are in reach, so no dpkg-query could be found and run.
  const test::ScopedSystemProgramFolders no_programs({});
  const auto record = package_file_record(file, database.path());
  ASSERT_TRUE(record) << record.error();
  // The md5 is of the file's content, as recorded in the written database.
  EXPECT_EQ(*record, (PackageFileRecord{"outils", test::md5_hex("contenu\n")}));
}

// dpkg's diversions file: the package's own file at the diverted-to path
// belongs to the package that lists the diverted-from one, and the file left
// at that one to the diverting package alone.
TEST(DpkgPackageFiles, FollowDiversionsBothWays) {
  const test::TempFolder files;
  const test::TempFolder database;
  const fs::path original = files.write("bin/sh", "diverting\n");
  const fs::path moved = files.write("bin/sh.distrib", "moved\n");
  // bash lists its own file under the name it had before dash diverted it.
  test::write_package_database(
      database.path(),
      {{"bash", {original}, {}, {{original, test::md5_hex("moved\n")}}}, {"dash", {original}}},
      {{original, moved, "dash"}});

  const auto at_original = package_file_record(original, database.path());
  ASSERT_TRUE(at_original) << at_original.error();
  EXPECT_EQ(*at_original, (PackageFileRecord{"dash", test::md5_hex("diverting\n")}));
  const auto at_moved = package_file_record(moved, database.path());
  ASSERT_TRUE(at_moved) << at_moved.error();
  // The moved file is bash's, with the md5 bash recorded under the original name.
  EXPECT_EQ(*at_moved, (PackageFileRecord{"bash", test::md5_hex("moved\n")}));
}

TEST(DpkgPackageFiles, AreReadAgainOnceTheDatabaseChanged) {
  const test::TempFolder files;
  const test::TempFolder database;
  const fs::path first = files.write("usr/bin/premier", "un\n");
  const fs::path second = files.write("usr/bin/second", "deux\n");
  test::write_package_database(database.path(), "premier", {first});
  // value() throws if the lookup failed, which ends the test.
  ASSERT_TRUE(package_file_record(first, database.path()).value());
  ASSERT_FALSE(package_file_record(second, database.path()).value());

  // A package installed since: its list in info/, whose time moves on.
  const fs::path info = database.path() / "info";
  const auto before = fs::last_write_time(info);
  test::add_package_files(database.path(), {"second", {second}});
  // The info folder's write time is moved on by a second, so the change shows even if the clock
  // has not advanced enough between the two writes.
  fs::last_write_time(info, before + std::chrono::seconds(1));
  const auto found = package_file_record(second, database.path());
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, (PackageFileRecord{"second", test::md5_hex("deux\n")}));
}

TEST(DpkgPackageFiles, AnUnreadableDatabaseSaysWhy) {
  const test::TempFolder database;
  const auto record = package_file_record("/usr/bin/dpkg", database.path() / "absent");
  ASSERT_FALSE(record);
  // The error is a fixed prefix followed by the reason.
  EXPECT_TRUE(record.error().starts_with("index des paquets impossible à lire : "))
      << record.error();
}

// The index keeps hashes of the paths: each package whose hash matches is
// asked again through its list.
TEST(DpkgPackageIndex, FindsThePackagesWhoseListsHoldThePath) {
  const test::TempFolder files;
  const test::TempFolder database;
  const std::string shared = files.write("usr/share/commun", "commun\n").native();
  const std::string one = files.write("usr/bin/un", "un\n").native();
  // two and three are never created as files. They exist only as lines in the lists below.
  const std::string two = files.path().native() + "/usr/bin/deux";
  const std::string three = files.path().native() + "/usr/bin/trois";
  test::write_package_database(database.path(), "premier", {shared, one});
  const fs::path info = database.path() / "info";
  // second.list names the shared path and lists two twice.
  std::ofstream(info / "second.list") << "/.\n" << shared << "\n" << two << "\n" << two << "\n";
  std::ofstream(info / "troisieme.list") << "/.\n" << three << "\n";
  const std::expected<PackageIndex, std::string> index = build_package_index(database.path());
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->listed.size(), 9u);

  const auto names = [&](const std::string& path) {
    std::vector<std::string> found;
    const auto packages = packages_listing(*index, path);
    EXPECT_TRUE(packages) << packages.error();
    // The package numbers index into index->packages.
    for (const std::uint32_t package : packages.value_or(std::vector<std::uint32_t>{})) {
      found.push_back(index->packages[package]);
    }
    // Sorted, because the order of the found packages is not fixed.
    std::ranges::sort(found);
    return found;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(shared), (Names{"premier", "second"}));
  EXPECT_EQ(names(two), Names{"second"});
  // A shorter prefix or a trailing slash finds nothing: only the exact listed path matches.
  EXPECT_EQ(names(two.substr(0, two.size() - 1)), Names{});
  EXPECT_EQ(names(two + "/"), Names{});
  EXPECT_EQ(names(files.path().native() + "/usr/bin/autre"), Names{});

  // A list rewritten since no longer names it; one gone owns nothing.
  std::ofstream(info / "second.list") << "/.\n" << two << "\n";
  fs::remove(info / "troisieme.list");
  EXPECT_EQ(names(shared), Names{"premier"});
  // troisieme.list is gone, so the hash match for three leads to no package.
  EXPECT_EQ(names(three), Names{});

  // One that cannot be read says so.
  fs::remove(info / "second.list");
  // A directory in place of the list cannot be read as a file, and the error must name that list.
  fs::create_directory(info / "second.list");
  const auto unreadable = packages_listing(*index, two);
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().find("second.list"), std::string::npos) << unreadable.error();
}

// count is the number of complete triplets expected from text.
struct DiversionCase {
  std::string name;
  std::string text;
  std::size_t count;
};

void PrintTo(const DiversionCase& c, std::ostream* out) {
  *out << c.name;
}

class DiversionTexts : public testing::TestWithParam<DiversionCase> {};

TEST_P(DiversionTexts, AreReadAsTriplets) {
  const std::vector<PackageDiversion> read = parse_diversions(GetParam().text);
  ASSERT_EQ(read.size(), GetParam().count);
  // When any triplet is read, the first is checked field by field.
  if (!read.empty()) {
    EXPECT_EQ(read[0].from, "/usr/share/man/man1/perf.1.gz");
    EXPECT_EQ(read[0].to, "/usr/share/man/man1/perf.wrapper.1.gz");
    EXPECT_EQ(read[0].package, "linux-perf");
  }
}

// As Debian 12 keeps them: three lines each, ":" for a local diversion.
INSTANTIATE_TEST_SUITE_P(
    Table, DiversionTexts,
    testing::Values(
        DiversionCase{"Two",
                      "/usr/share/man/man1/perf.1.gz\n/usr/share/man/man1/perf.wrapper.1.gz\n"
                      "linux-perf\n/usr/bin/x\n/usr/bin/x.real\n:\n",
                      2},
        DiversionCase{"NoFinalNewline",
                      "/usr/share/man/man1/perf.1.gz\n/usr/share/man/man1/perf.wrapper.1.gz\n"
                      "linux-perf",
                      1},
        DiversionCase{"Truncated",
                      "/usr/share/man/man1/perf.1.gz\n/usr/share/man/man1/perf.wrapper.1.gz\n"
                      "linux-perf\n/usr/bin/x\n/usr/bin/x.real\n",
                      1},
        DiversionCase{"Empty", "", 0}),
    test::CaseName());

}  // namespace
}  // namespace talvo::platform
