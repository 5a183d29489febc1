/*
 * Checks is_pseudo_file_system against the host's live mounts. Kernel views such as /proc and /sys
 * count, while a fresh temporary folder and / do not. /dev counts only when mounted as devtmpfs,
 * and a folder below it does not.
 */
#include "platform/walk/pseudo_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/temp_folder.h"
#include "platform/drives/mount_table.h"

namespace talvo::platform {
namespace {

TEST(PseudoFileSystem, KernelViewsAreOneAndUserFoldersAreNot) {
  EXPECT_TRUE(is_pseudo_file_system("/proc"));
  EXPECT_TRUE(is_pseudo_file_system("/sys"));
  test::TempFolder folder;
  EXPECT_FALSE(is_pseudo_file_system(folder.path()));
  EXPECT_FALSE(is_pseudo_file_system("/"));
}

TEST(PseudoFileSystem, DeviceFolderIsOneWhenItIsDevtmpfs) {
  const auto mounts = read_mount_table(HostRoots{});
  ASSERT_TRUE(mounts) << mounts.error();
  // The host's mount table decides whether the /dev case applies at all; on a host where /dev is
  // another type the test is skipped, not failed.
  if (std::ranges::none_of(*mounts, [](const MountLine& line) {
        return line.mount_point == "/dev" && line.fs_type == "devtmpfs";
      })) {
    GTEST_SKIP() << "/dev is no devtmpfs here";
  }
  EXPECT_TRUE(is_pseudo_file_system("/dev"));
  EXPECT_FALSE(is_pseudo_file_system("/dev/shm"));
}

}  // namespace
}  // namespace talvo::platform
