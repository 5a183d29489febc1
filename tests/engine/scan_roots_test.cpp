/*
 * Checks how scans choose where to start. A list of mounted disks becomes sorted, unique,
 * non-removable roots. Mountinfo text is parsed into device numbers, mount point, type and source.
 * The real host's full-scan roots never include /proc or /sys. The quick scan's folders are built
 * from environment variables and a user-dirs file under a temporary root.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scan_roots.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "platform/drives/mount_table.h"

namespace talvo {
namespace {

using platform::MountedDisk;

// disks is the input, pairs of mount point and a flag that marks a removable disk. roots is the
// exact list expected back.
struct RootsCase {
  std::string name;
  std::vector<MountedDisk> disks;
  std::vector<std::string> roots;
};

// Prints only the case name, so a failure names the case rather than dumping its disk list.
void PrintTo(const RootsCase& c, std::ostream* out) {
  *out << c.name;
}

class DriveRoots : public testing::TestWithParam<RootsCase> {};

// drive_roots_from works on the given list alone, so no real mounts are needed.
TEST_P(DriveRoots, AreSortedWithoutRepeatsOrRemovableDisks) {
  EXPECT_EQ(drive_roots_from(GetParam().disks), GetParam().roots);
}

// With no fixed disk left, "/" is the fallback. "/" sorts before "/home" as the shorter prefix.
// Duplicates keep one copy. The last case shows bytes that are not UTF-8 replaced in the returned
// text.
INSTANTIATE_TEST_SUITE_P(
    Lists, DriveRoots,
    testing::Values(RootsCase{"NoDiskGivesTheSystemRoot", {}, {"/"}},
                    RootsCase{"OnlyRemovableGivesTheSystemRoot", {{"/media/usb", true}}, {"/"}},
                    RootsCase{"SortedByBytes", {{"/home", false}, {"/", false}}, {"/", "/home"}},
                    RootsCase{"RepeatsDropped",
                              {{"/data", false}, {"/", false}, {"/data", false}},
                              {"/", "/data"}},
                    RootsCase{"RemovableLeftOut",
                              {{"/", false}, {"/media/usb", true}, {"/srv", false}},
                              {"/", "/srv"}},
                    RootsCase{"InvalidBytesReplaced", {{"/d\xff", false}}, {"/d\xEF\xBF\xBD"}}),
    test::CaseName());

TEST(MountInfo, ReadsDeviceMountPointTypeAndSource) {
  const std::string text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
      "24 22 8:17 / /media/my\\040disk rw - vfat /dev/sdb1 rw\n"
      "25 22 0:45 / /home rw - btrfs /dev/nvme0n1p3 rw\n";
  const std::vector<platform::MountLine> lines = platform::parse_mountinfo(text).value();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].major, 8u);
  EXPECT_EQ(lines[0].minor, 2u);
  EXPECT_EQ(lines[0].mount_point, "/");
  EXPECT_EQ(lines[0].fs_type, "ext4");
  EXPECT_EQ(lines[1].fs_type, "proc");
  EXPECT_EQ(lines[2].mount_point, "/media/my disk");
  EXPECT_EQ(lines[3].source, "/dev/nvme0n1p3");
}

// Reads the mount table of the host running the test, so it passes trivially if that yields no
// roots.
TEST(MountInfo, FullScanRootsAreNeverPseudoFileSystems) {
  for (const std::string& root : full_scan_roots()) {
    EXPECT_NE(root, "/proc");
    EXPECT_NE(root, "/sys");
    EXPECT_FALSE(root.starts_with("/proc/"));
  }
}

// The user's folders all lie in a temporary folder of the test.
class QuickTargets : public testing::Test {
 protected:
  // Creates the folder and its parents under the temporary root and returns its path, so only
  // folders a case makes exist.
  std::string folder(std::string_view relative) {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path);
    return path.string();
  }

  test::TempFolder root;
  test::ScopedEnvironment temp{"TEMP", (root / "tmp").string()};
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  // Unset, so the user's configuration is looked up under HOME/.config, as the autostart cases
  // show.
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", std::nullopt};
  test::ScopedEnvironment shared{"XDG_CONFIG_DIRS", (root / "etc").string()};
};

// The expected order differs from the order of creation, so the order comes from
// quick_scan_targets itself.
TEST_F(QuickTargets, KeepExistingFoldersInOrder) {
  const std::string downloads = folder("home/Downloads");
  const std::string tmp = folder("tmp");
  const std::string autostart = folder("home/.config/autostart");
  const std::string shared_autostart = folder("etc/autostart");
  const std::string desktop = folder("home/Desktop");
  const std::string data = folder("local/Temp");

  EXPECT_EQ(quick_scan_targets(),
            (std::vector<std::string>{tmp, data, autostart, shared_autostart, desktop, downloads}));
}

TEST_F(QuickTargets, MissingFoldersOnlyShortenTheList) {
  const std::string tmp = folder("tmp");
  EXPECT_EQ(quick_scan_targets(), (std::vector<std::string>{tmp}));
}

// This TEMP replaces the fixture's for this case and gives the same text as LOCALAPPDATA/Temp.
TEST_F(QuickTargets, SameTextIsScannedOnce) {
  test::ScopedEnvironment same{"TEMP", (root / "local" / "Temp").string()};
  const std::string data = folder("local/Temp");
  EXPECT_EQ(quick_scan_targets(), (std::vector<std::string>{data}));
}

// $HOME is expanded to name Bureau as the Desktop, so the existing Desktop folder is ignored. The
// download folder does not exist and is dropped, and the comment line is skipped.
TEST_F(QuickTargets, UserDirsFileNamesTheDesktop) {
  const std::string desktop = folder("home/Bureau");
  folder("home/Desktop");
  root.write("home/.config/user-dirs.dirs",
             "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"/nowhere\"\n");
  const std::vector<std::string> targets = quick_scan_targets();
  EXPECT_EQ(targets, (std::vector<std::string>{desktop}));
}

// A Desktop switched off names the home: the quick scan is no scan of the
// whole home, nor of a Desktop folder the user gave up.
TEST_F(QuickTargets, ADesktopSwitchedOffIsNotScanned) {
  folder("home/Desktop");
  root.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\n");
  EXPECT_EQ(quick_scan_targets(), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvo
