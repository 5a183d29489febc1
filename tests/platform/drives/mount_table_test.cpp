/*
 * Checks that the mountinfo parser reads each field of a real table and of hand-made odd lines,
 * and that the block-mount reader keeps only mounts whose device numbers or source name a device
 * of a fake sysfs tree. The `BlockMounts` fixture lays down that tree and the captured table; each
 * test then reads through `tree.roots()`, so the tree must be complete before the call. Parse
 * failures are checked by their exact error text, including the line number, so a change to the
 * wording or numbering shows up here.
 */
#include "platform/drives/mount_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/case_name.h"
#include "kit/host_tree.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

// Captured byte for byte from a machine with a partitioned USB key (its
// folder bind-mounted elsewhere), a btrfs key mounted read-only, an NTFS key
// through ntfs-3g and a key whose mount point is not UTF-8.
std::string captured_mountinfo() {
  // The same fixture text feeds both the field test and the `BlockMounts` tree, so the two agree
  // on ids and device numbers.
  return test::read_file(TALVO_PLATFORM_FIXTURES "/mountinfo_drives.txt");
}

// One expected row per table line, compared field by field with `MountLine` so a failure names the
// field.
struct LineFacts {
  std::uint64_t id;
  std::string mount_point;
  std::string root;
  unsigned major;
  unsigned minor;
  std::string fs_type;
  std::string source;
  bool read_only;
};

TEST(MountInfo, ReadsEveryFieldOfACapturedTable) {
  // Rows follow the order of the lines in the table, not the ids: 70 comes before 69. The btrfs
  // row shows 0:41, numbers that name no device.
  const std::vector<LineFacts> expected = {
      {46, "/", "/", 254, 0, "ext4", "/dev/vda", false},
      {48, "/proc", "/", 0, 20, "proc", "proc", false},
      {49, "/sys", "/", 0, 21, "sysfs", "sysfs", false},
      {66, "/media", "/", 0, 40, "tmpfs", "tmpfs", false},
      {67, "/media/user/MY KEY", "/", 259, 0, "ext4", "/dev/loop0p1", false},
      {68, "/media/user/bound", "/sub", 259, 0, "ext4", "/dev/loop0p1", false},
      {70, "/media/user/BT", "/", 0, 41, "btrfs", "/dev/loop1", true},
      {69, "/media/user/NTFS", "/", 7, 2, "fuseblk", "/dev/loop2", false},
      {71, "/media/user/caf\xe9", "/", 7, 3, "ext4", "/dev/loop3", false},
  };
  // `.value()` throws if parsing fails, which ends the test as a failure.
  const std::vector<MountLine> lines = parse_mountinfo(captured_mountinfo()).value();
  // Sizes are asserted first so the indexing below stays in range.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Streaming `i` tells which line went wrong.
    EXPECT_EQ(lines[i].id, expected[i].id) << i;
    EXPECT_EQ(lines[i].mount_point, expected[i].mount_point) << i;
    EXPECT_EQ(lines[i].root, expected[i].root) << i;
    EXPECT_EQ(lines[i].major, expected[i].major) << i;
    EXPECT_EQ(lines[i].minor, expected[i].minor) << i;
    EXPECT_EQ(lines[i].fs_type, expected[i].fs_type) << i;
    EXPECT_EQ(lines[i].source, expected[i].source) << i;
    EXPECT_EQ(lines[i].read_only, expected[i].read_only) << i;
  }
}

// `mount_points` holds either the expected points in order or the exact error text, so one test
// covers both outcomes.
struct OddityCase {
  std::string name;
  std::string text;
  // Of the lines read, in order; or why the table cannot be read.
  std::expected<std::vector<std::string>, std::string> mount_points;
};

using Points = std::vector<std::string>;

// Builds the exact error for a 1-based line number; for example, TruncatedLastLine fails on its
// second line, giving `malformed_line(2)`.
std::unexpected<std::string> malformed_line(int line) {
  return std::unexpected("Table des montages illisible : ligne " + std::to_string(line) +
                         " mal formée");
}

void PrintTo(const OddityCase& c, std::ostream* out) {
  *out << c.name;
}

class MountInfoOddities : public testing::TestWithParam<OddityCase> {};

// An error is compared as a whole `expected`, so a case that expects points fails if parsing
// fails, and a case that expects an error fails if parsing succeeds.
TEST_P(MountInfoOddities, KeepWhatTheKernelMeant) {
  const std::expected<std::vector<MountLine>, std::string> lines = parse_mountinfo(GetParam().text);
  if (!lines) {
    EXPECT_EQ(std::unexpected(lines.error()), GetParam().mount_points);
    return;
  }
  std::vector<std::string> points;
  for (const MountLine& line : *lines) points.push_back(line.mount_point);
  EXPECT_EQ(points, GetParam().mount_points);
}

// Gives a mount point over 4000 bytes long, which must come back whole.
const std::string kLong(4000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, MountInfoOddities,
    testing::Values(
        OddityCase{"Tabs", "1 0 8:1\t/\t/a rw - ext4\t/dev/sda1 rw\n", Points{"/a"}},
        OddityCase{"CrLf", "1 0 8:1 / /a rw - ext4 /dev/sda1 rw\r\n2 0 8:2 / /b rw - ext4 x rw\r\n",
                   Points{"/a", "/b"}},
        OddityCase{"NoFinalNewline", "1 0 8:1 / /a rw - ext4 /dev/sda1 rw", Points{"/a"}},
        OddityCase{"Escapes", "1 0 8:1 / /a\\040b\\011c\\012d\\134e rw - ext4 /dev/sda1 rw\n",
                   Points{"/a b\tc\nd\\e"}},
        OddityCase{"BackslashWithoutDigits", "1 0 8:1 / /a\\x\\04 rw - ext4 s rw\n",
                   Points{"/a\\x\\04"}},
        OddityCase{"VeryLongLine", "1 0 8:1 / /" + kLong + " rw - ext4 /dev/sda1 rw\n",
                   Points{"/" + kLong}},
        OddityCase{"SeveralOptionalFields",
                   "1 0 8:1 / /a rw shared:1 master:2 propagate_from:3 - ext4 s rw\n",
                   Points{"/a"}},
        OddityCase{"TruncatedLastLine", "1 0 8:1 / /a rw - ext4 s rw\n2 0 8:2 / /b rw sha",
                   malformed_line(2)},
        OddityCase{"NoSeparator", "1 0 8:1 / /a rw shared:1 ext4 s rw\n", malformed_line(1)},
        OddityCase{"DeviceNotANumber",
                   "1 0 8:1 / /a rw - ext4 s rw\n1 0 8:x / /b rw - ext4 s rw\n1 0 8 / /c rw - "
                   "ext4 s rw\n",
                   malformed_line(2)},
        OddityCase{"IdNotANumber", "one 0 8:1 / /a rw - ext4 s rw\n", malformed_line(1)},
        OddityCase{"Garbage", "1 0 8:1 / /a rw - ext4 s rw\ngarbage line\n", malformed_line(2)},
        OddityCase{"Empty", "", Points{}}),
    test::CaseName());

// Lines a and b show that "ro" counts in either the mount options or the options after the file
// system type. Lines c and d show that "ro" inside errors=remount-ro or iocharset=ro does not.
TEST(MountInfo, ReadOnlyIsAWholeOptionOfTheMountOrItsFileSystem) {
  const std::vector<MountLine> lines =
      parse_mountinfo(
          "1 0 8:1 / /a ro,relatime - ext4 s rw\n"
          "2 0 8:2 / /b rw,relatime - ext4 s ro,errors=remount-ro\n"
          "3 0 8:3 / /c rw,relatime - ext4 s rw,errors=remount-ro\n"
          "4 0 8:4 / /d rw,nosuid - vfat s rw,fmask=0022,iocharset=ro\n")
          .value();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].read_only);
  EXPECT_TRUE(lines[1].read_only);
  EXPECT_FALSE(lines[2].read_only);
  EXPECT_FALSE(lines[3].read_only);
}

// The captured table over a sysfs tree of the same machine.
class BlockMounts : public testing::Test {
 protected:
  // The devices' numbers match the captured table: loop0p1 is 259:0 under a removable loop0, and
  // loop1 is 7:1 for the btrfs source. No device has major 0, so proc, sysfs and tmpfs find
  // nothing.
  void SetUp() override {
    tree.add_device({.path = "virtual/block/vda", .major = 254, .minor = 0});
    tree.add_device({.path = "virtual/block/loop0", .major = 7, .minor = 0, .removable = true});
    tree.add_device(
        {.path = "virtual/block/loop0/loop0p1", .major = 259, .minor = 0, .partition = true});
    tree.add_device({.path = "virtual/block/loop1", .major = 7, .minor = 1});
    tree.add_device({.path = "virtual/block/loop2", .major = 7, .minor = 2});
    tree.add_device({.path = "virtual/block/loop3", .major = 7, .minor = 3});
    tree.set_mountinfo(captured_mountinfo());
  }

  // Reduces mounts to their points so whole lists can be compared.
  std::vector<std::string> points(const std::vector<BlockMount>& mounts) {
    std::vector<std::string> found;
    for (const BlockMount& mount : mounts) found.push_back(mount.line.mount_point);
    return found;
  }

  test::HostTree tree;
};

// Pseudo file systems drop out, and the bind mount stays. Index 3 is the btrfs key, reached
// through its source /dev/loop1, and index 1 is MY KEY.
TEST_F(BlockMounts, AreTheMountsOfRealDevicesBtrfsIncluded) {
  const auto mounts = read_block_mounts(tree.roots());
  ASSERT_TRUE(mounts) << mounts.error();
  EXPECT_EQ(points(*mounts), (std::vector<std::string>{"/", "/media/user/MY KEY",
                                                       "/media/user/bound", "/media/user/BT",
                                                       "/media/user/NTFS", "/media/user/caf\xe9"}));
  // btrfs shows numbers of no device: its source names the device.
  EXPECT_EQ((*mounts)[3].device, (DeviceNumbers{7, 1}));
  EXPECT_EQ((*mounts)[1].device, (DeviceNumbers{259, 0}));
}

// The bind mount of loop0p1 (root /sub) is dropped in favour of MY KEY, whose root is /.
TEST_F(BlockMounts, AFileSystemMountedTwiceCountsOnceByTheMountOfItsTop) {
  const auto mounts = read_block_mounts(tree.roots());
  ASSERT_TRUE(mounts);
  EXPECT_EQ(points(one_mount_per_file_system(*mounts)),
            (std::vector<std::string>{"/", "/media/user/MY KEY", "/media/user/BT",
                                      "/media/user/NTFS", "/media/user/caf\xe9"}));
  // The bind mount listed first still yields to the mount of the top.
  std::vector<BlockMount> bind_first = {(*mounts)[2], (*mounts)[1]};
  // Order does not decide which mount is kept; the root does.
  EXPECT_EQ(points(one_mount_per_file_system(bind_first)),
            std::vector<std::string>{"/media/user/MY KEY"});
}

// /gone is kept although the tree has no 8:9 device, while /t, with major 0 and a /dev source that
// names no device in the tree, is left out.
TEST_F(BlockMounts, AMissingDeviceOrTableIsNoMount) {
  tree.set_mountinfo(
      "1 0 8:9 / /gone rw - ext4 /dev/sdz9 rw\n2 0 0:50 / /t rw - tmpfs /dev/shm rw\n");
  const auto mounts = read_block_mounts(tree.roots());
  ASSERT_TRUE(mounts);
  EXPECT_EQ(points(*mounts), std::vector<std::string>{"/gone"});  // its numbers are a device's

  // Without a table the read fails with an error rather than giving an empty list.
  tree.remove_mountinfo();
  const auto unreadable = read_block_mounts(tree.roots());
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("Table des montages illisible : "))
      << unreadable.error();
}

}  // namespace
}  // namespace talvo::platform
