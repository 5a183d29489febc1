#include "platform/walk/pseudo_file_system.h"

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/files/file_read.h"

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
  const auto mounts = read_file("/proc/self/mountinfo", {.cap = 64u << 20});
  ASSERT_TRUE(mounts);
  if (mounts->find(" /dev rw") == std::string::npos ||
      mounts->find(" - devtmpfs ") == std::string::npos) {
    GTEST_SKIP() << "/dev is no devtmpfs here";
  }
  EXPECT_TRUE(is_pseudo_file_system("/dev"));
  EXPECT_FALSE(is_pseudo_file_system("/dev/shm"));
}

}  // namespace
}  // namespace talvo::platform
