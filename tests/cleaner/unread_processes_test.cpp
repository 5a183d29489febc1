// A clean that cannot read what processes hold deletes nothing and says why.
// The test lays a root-only tmpfs over /proc in a mount namespace of its own
// (unshare -m) and cleans as another user, who then cannot list it.

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "cleaner/folder_cleaning.h"
#include "cleaner/temp_files.h"
#include "kit/cleaner_fixture.h"
#include "kit/effective_user.h"
#include "kit/mount_namespace.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnreadText =
    "Nettoyage impossible : les fichiers ouverts par les programmes n’ont pas pu être lus";

class UnreadProcesses : public test::CleanerTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    if (!test::in_private_mount_namespace()) GTEST_SKIP() << "needs a mount namespace of its own";
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
    old_file = root.write("temp/old.tmp", "old junk");
    for (const fs::path& path : {temp(), old_file}) {
      ASSERT_EQ(::chown(path.c_str(), other_user, other_user), 0);
    }
    ASSERT_EQ(::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k,mode=0700"), 0);
    proc_covered = true;
  }

  void TearDown() override {
    if (proc_covered) ::umount2("/proc", MNT_DETACH);
  }

  // The other user: this test's own.
  const std::uint32_t other_user = test::test_user();
  fs::path old_file;
  bool proc_covered = false;
};

TEST_F(UnreadProcesses, FailTheCleanWithTheReasonAndDeleteNothing) {
  {
    const test::ScopedEffectiveUser as_user(other_user);
    ASSERT_TRUE(as_user.changed());
    const auto folders = clean_folders(false, CleanScope{.user = other_user});
    ASSERT_FALSE(folders);
    EXPECT_TRUE(folders.error().starts_with(kUnreadText)) << folders.error();
    EXPECT_TRUE(folders.error().ends_with("rien n’a été supprimé.")) << folders.error();
  }
  EXPECT_TRUE(fs::exists(old_file));
  {
    const test::ScopedEffectiveUser as_user(other_user);
    const auto temp_files = clean_temp_files();
    ASSERT_FALSE(temp_files);
    EXPECT_TRUE(temp_files.error().starts_with(kUnreadText)) << temp_files.error();
  }
  EXPECT_TRUE(fs::exists(old_file));
}

}  // namespace
}  // namespace talvo
