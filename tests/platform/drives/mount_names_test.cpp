// Mount points with unusual names, made on loop disks in the case's own mount
// namespace (the program's WRAPPER): the mount table read as findmnt reads
// it, for the drive listing and the other readers of the table.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/case_name.h"
#include "kit/loop_disk.h"
#include "kit/temp_folder.h"
#include "platform/drives/mount_table.h"
#include "platform/drives/volumes.h"

namespace talvo::platform {
namespace {

struct NameCase {
  std::string name;
  std::string folder;   // the mount point's name, below the case's folder
  std::string options;  // mount -o
  bool read_only;       // what both say
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

bool holds_option(std::string_view options, std::string_view wanted) {
  std::size_t at = 0;
  while (at <= options.size()) {
    const std::size_t comma = std::min(options.find(',', at), options.size());
    if (options.substr(at, comma - at) == wanted) return true;
    at = comma + 1;
  }
  return false;
}

class MountNameAgreesWithFindmnt : public testing::TestWithParam<NameCase> {};

TEST_P(MountNameAgreesWithFindmnt, OnThePathAndWhetherItIsReadOnly) {
  const test::TempFolder folder;
  const std::string mount_point = (folder / GetParam().folder).native();
  auto disk = test::LoopDisk::create(mount_point, {.mount_options = GetParam().options});
  if (!disk) {
    if (disk.error().starts_with("losetup")) GTEST_SKIP() << disk.error();
    FAIL() << disk.error();
  }
  const auto peer =
      test::run_shell("findmnt -n -o VFS-OPTIONS --mountpoint " + test::shell_quoted(mount_point));
  ASSERT_TRUE(peer) << peer.error();
  const bool peer_read_only = holds_option(*peer, "ro");
  EXPECT_EQ(peer_read_only, GetParam().read_only) << *peer;

  const auto mounts = read_block_mounts(HostRoots{});
  ASSERT_TRUE(mounts) << mounts.error();
  const auto ours = std::ranges::find_if(
      *mounts, [&](const BlockMount& mount) { return mount.line.mount_point == mount_point; });
  ASSERT_NE(ours, mounts->end()) << "the whole name, as the kernel has it";
  EXPECT_EQ(ours->line.read_only, peer_read_only);
  EXPECT_EQ(ours->line.fs_type, "ext4");
  EXPECT_EQ(ours->line.source, (*disk)->device());

  // The drive listing's probe of the same mount.
  const std::optional<VolumeProbe> probe = host_volumes()->probe_volume(mount_point);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->volume_read_only, peer_read_only);
}

INSTANTIATE_TEST_SUITE_P(Disagreements, MountNameAgreesWithFindmnt,
                         testing::Values(NameCase{"CarriageReturnThenRo", "key\rro", "", false},
                                         NameCase{"CarriageReturnThenRw", "key\rrw", "ro", true},
                                         NameCase{"BlankTabAndBackslash", "my key\ta\\b", "",
                                                  false}),
                         test::CaseName());

}  // namespace
}  // namespace talvo::platform
