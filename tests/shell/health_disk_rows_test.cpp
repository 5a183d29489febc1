// The health monitor's disks on a real file system mounted twice, in the
// case's own mount namespace (the program's WRAPPER).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "desktop/headless_application.h"
#include "kit/loop_disk.h"
#include "kit/temp_folder.h"
#include "shell/health_monitor.h"

namespace talvo {
namespace {

TEST(HealthDisks, AFileSystemMountedTwiceIsOneDisk) {
  test::TempFolder folder;
  auto disk = test::LoopDisk::create((folder / "disk").native(), {.removable = false});
  if (!disk) {
    // Only an error from losetup skips the case; any other error fails it.
    if (disk.error().starts_with("losetup")) GTEST_SKIP() << disk.error();
    FAIL() << disk.error();
  }
  const std::string top = (*disk)->mount_point();
  const std::string again = (folder / "again").native();
  const std::string bound = (folder / "bound").native();
  std::filesystem::create_directories(top + "/sub");
  std::filesystem::create_directories(again);
  std::filesystem::create_directories(bound);
  // Mounts the same device a second time, at again.
  ASSERT_TRUE(test::run_shell("mount " + (*disk)->device() + " " + test::shell_quoted(again)));
  // A bind mount of the sub folder puts the same file system at a third place.
  ASSERT_TRUE(test::run_shell("mount --bind " + test::shell_quoted(top + "/sub") + " " +
                              test::shell_quoted(bound)));

  const HealthSources sources = system_health_sources(desktop::HeadlessApplication::create());
  std::vector<std::string> rows;
  // Only the three mount points of this file system are kept, so the host's other disks do not
  // matter.
  for (const DiskSpace& row : sources.disks()) {
    if (row.mount == top || row.mount == again || row.mount == bound) rows.push_back(row.mount);
  }
  // Exactly one row survives, for the first mount point; the other two are dropped as the same
  // file system.
  EXPECT_EQ(rows, std::vector<std::string>{top});
  // Unmounts bound before again.
  EXPECT_TRUE(
      test::run_shell("umount " + test::shell_quoted(bound) + " " + test::shell_quoted(again)));
}

}  // namespace
}  // namespace talvo
