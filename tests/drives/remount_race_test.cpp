// Write protection while a folder on the key's path is swapped for a link
// between the probe and the remount, in the case's own mount namespace (the
// program's WRAPPER): the key is protected, and the file system that the
// path names afterwards stays writable.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "drives/drive_name.h"
#include "drives/write_protection.h"
#include "loop_drives.h"
#include "platform/base/stand_in.h"
#include "platform/drives/volumes.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// The host's volumes; right after the probe of the change itself (the drive's
// name is probed first) a folder of the mount point's path is swapped.
class SwappingVolumes final : public platform::VolumeSource {
 public:
  SwappingVolumes(std::string mount_point, std::function<void()> swap)
      : mount_point_(std::move(mount_point)), swap_(std::move(swap)) {}

  std::expected<std::vector<std::string>, std::string> mounted_volumes() override {
    return host_->mounted_volumes();
  }

  std::optional<platform::VolumeProbe> probe_volume(std::string_view mount_point) override {
    std::optional<platform::VolumeProbe> probe = host_->probe_volume(mount_point);
    if (mount_point == mount_point_ && ++probes_ == 2) swap_();
    return probe;
  }

  bool swapped() const { return probes_ >= 2; }

 private:
  std::shared_ptr<platform::VolumeSource> host_ = platform::host_volumes();
  std::string mount_point_;
  std::function<void()> swap_;
  int probes_ = 0;
};

class RemountRace : public test::LoopDrives {
 protected:
  void TearDown() override {
    // Back as the key was made, so that it is unmounted where it was mounted.
    std::error_code ignored;
    if (fs::is_symlink(parent())) {
      fs::remove(parent(), ignored);
      fs::rename(folder_ / "parent.old", parent(), ignored);
    }
    if (other_mounted_) (void)test::run_shell("umount " + test::shell_quoted(other().native()));
    if (key_covered_) (void)test::run_shell("umount " + test::shell_quoted(covered_key_));
    if (cover_mounted_) (void)test::run_shell("umount " + test::shell_quoted(parent().native()));
  }

  fs::path parent() const { return folder_ / "parent"; }
  fs::path other() const { return folder_ / "other" / "KEY"; }

  // Another file system where the link leads.
  bool mount_other() {
    fs::create_directories(other());
    other_mounted_ =
        test::run_shell("mount -t tmpfs talvo-other " + test::shell_quoted(other().native()))
            .has_value();
    return other_mounted_;
  }

  void swap_parent_for_link() {
    fs::rename(parent(), folder_ / "parent.old");
    fs::create_directory_symlink(folder_ / "other", parent());
  }

  // A file system mounted over the key's parent folder, which hides the key.
  bool cover_parent() {
    cover_mounted_ =
        test::run_shell("mount -t tmpfs talvo-cover " + test::shell_quoted(parent().native()))
            .has_value();
    return cover_mounted_;
  }

  // A file system mounted over the key at its very mount point.
  bool cover_key(const std::string& mount_point) {
    key_covered_ =
        test::run_shell("mount -t tmpfs talvo-over " + test::shell_quoted(mount_point)).has_value();
    covered_key_ = mount_point;
    return key_covered_;
  }

  // Protecting the key, whose path now leads to another file system, is
  // refused as a changed mount: no flag is set, and what the path names now
  // stays writable.
  void expect_refused_as_changed(const test::LoopDisk& key) {
    const auto items = usb_write_protect_job({drive_key(key.mount_point())}, true);
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_FALSE(items->front().ok);
    EXPECT_TRUE(
        items->front().message.ends_with(" : Le montage de " + key.mount_point() +
                                         " a changé pendant l'opération : rien n'a été modifié."))
        << items->front().message;
    EXPECT_EQ(read_only_flag(key.device()), "0");
    EXPECT_EQ(read_only_flag(key.disk()), "0");
    EXPECT_TRUE(can_write(key.mount_point())) << "the file system the path names now";
  }

  bool other_mounted_ = false;
  bool cover_mounted_ = false;
  bool key_covered_ = false;
  std::string covered_key_;
};

TEST_F(RemountRace, AParentSwappedForALinkLeavesTheOtherFileSystemWritable) {
  as_admin(true);
  test::LoopDisk* key = make("parent/KEY", {.label = "KEY"});
  if (key == nullptr) return;
  ASSERT_TRUE(mount_other());
  const auto source =
      std::make_shared<SwappingVolumes>(key->mount_point(), [this] { swap_parent_for_link(); });
  {
    const platform::ScopedStandIn<platform::VolumeSource> swapping(source);
    const auto items = usb_write_protect_job({drive_key(key->mount_point())}, true);
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_TRUE(items->front().ok) << items->front().message;
  }
  ASSERT_TRUE(source->swapped());

  EXPECT_TRUE(can_write(other().native())) << "the file system the path leads to now";
  EXPECT_FALSE(can_write((folder_ / "parent.old" / "KEY").native())) << "the key";
}

// The mount table still lists the key at its path, which leads elsewhere now.
TEST_F(RemountRace, AKeyItsPathNoLongerReachesIsLeftAlone) {
  as_admin(true);
  test::LoopDisk* key = make("parent/KEY", {.label = "KEY"});
  if (key == nullptr) return;
  ASSERT_TRUE(cover_parent());
  fs::create_directories(parent() / "KEY");
  expect_refused_as_changed(*key);
}

// The path names the root of a mount, but another one than the key's, which
// the mount table still lists there: the two mount ids differ.
TEST_F(RemountRace, AMountOverTheKeyIsLeftAloneAndSoIsTheKey) {
  as_admin(true);
  test::LoopDisk* key = make("parent/KEY", {.label = "KEY"});
  if (key == nullptr) return;
  ASSERT_TRUE(cover_key(key->mount_point()));
  expect_refused_as_changed(*key);
}

}  // namespace
}  // namespace talvo
