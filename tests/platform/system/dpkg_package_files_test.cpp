// What dpkg's tools answer about a package's files: their lines as dpkg 1.21
// on Debian 12 writes them, then one real file of this machine.
#include "platform/system/dpkg_package_files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

TEST(DpkgOwners, AreThePackagesOfTheExactPathWithoutDiversions) {
  constexpr std::string_view kOutput =
      "diversion by dash from: /bin/sh\n"
      "diversion by dash to: /bin/sh.distrib\n"
      "dash, bash: /bin/sh\n"
      "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6\n"
      "coreutils: /bin/shred\n";
  EXPECT_EQ(parse_owners(kOutput, "/bin/sh"), (std::vector<std::string>{"dash", "bash"}));
  EXPECT_EQ(parse_owners(kOutput, "/lib/x86_64-linux-gnu/libc.so.6"),
            (std::vector<std::string>{"libc6:amd64"}));
  EXPECT_TRUE(parse_owners(kOutput, "/bin/sh.distrib").empty());
  EXPECT_TRUE(parse_owners(kOutput, "/shred").empty());
  EXPECT_TRUE(parse_owners("", "/bin/sh").empty());
}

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
  const auto record = package_file_record("/usr/bin/dpkg", kDpkgDatabase);
  ASSERT_TRUE(record) << record.error();
  ASSERT_TRUE(*record);
  EXPECT_EQ((*record)->package, "dpkg");
  EXPECT_EQ((*record)->md5.size(), 32u);
  const auto nobody = package_file_record("/usr/bin/no-such-file-of-any-package", kDpkgDatabase);
  ASSERT_TRUE(nobody) << nobody.error();
  EXPECT_FALSE(*nobody);
}

TEST(DpkgPackageFiles, WithoutDpkgQueryInTheSystemFoldersSaySo) {
  const test::TempFolder empty;
  const test::ScopedSystemProgramFolders folders({empty.path()});
  const auto record = package_file_record("/usr/bin/dpkg", kDpkgDatabase);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error(),
            "dpkg-query : introuvable dans les dossiers du système (/usr/bin, /usr/sbin, /bin, "
            "/sbin)");
}

}  // namespace
}  // namespace talvo::platform
