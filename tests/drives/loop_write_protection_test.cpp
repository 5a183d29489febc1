// Write protection of real disks: loop devices whose disk reads as removable
// in the case's own mount namespace.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "drives/drive_name.h"
#include "drives/usb_drives.h"
#include "drives/write_protection.h"
#include "kit/test_user.h"
#include "kit/worker_folder.h"
#include "loop_drives.h"
#include "store/history.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

using test::LoopDisk;
using test::LoopDiskShape;

class LoopProtection : public test::LoopDrives {
 protected:
  // This is a key labelled "KEY"; with `partitioned`, it is mounted from a partition instead of
  // the whole disk.
  static LoopDiskShape key(bool partitioned = false) {
    return LoopDiskShape{.label = "KEY", .partitioned = partitioned};
  }

  static std::string protected_text(const std::string& mount) {
    return fmt::format(
        "La clé « KEY » ({}) est protégée en écriture. Vous pouvez ouvrir et lire vos fichiers ; "
        "rien ne peut plus y être ajouté, modifié ni supprimé, pas même par un virus.",
        mount);
  }

  static std::string released_text(const std::string& mount) {
    return fmt::format("La clé « KEY » ({}) n'est plus protégée : vous pouvez de nouveau y écrire.",
                       mount);
  }

  // Protection is changed for this single drive, named by its drive key. A failed job or an item
  // count other than one gives a default item, so the caller's field checks fail.
  ProtectItem change(const LoopDisk& disk, bool enable) {
    const auto items = usb_write_protect_job({drive_key(disk.mount_point())}, enable);
    EXPECT_TRUE(items) << (items ? "" : items.error());
    if (!items || items->size() != 1) return {};
    return items->front();
  }
};

// As an administrator the drive is changed in this process; otherwise by
// the worker, here this test program started through the stand-in of the
// elevation. Either way the requester measures the drive afterwards.
class LoopProtectionPaths : public LoopProtection,
                            public testing::WithParamInterface<bool /*elevated*/> {};

TEST_P(LoopProtectionPaths, ProtectAndReleaseAKey) {
  as_admin(!GetParam());
  standin_.answer("pkexec", {.run_arguments = true});
  LoopDisk* disk = make("KEY", key());
  if (disk == nullptr) return;
  const std::string& mount = disk->mount_point();

  const ProtectItem protect = change(*disk, true);
  EXPECT_EQ(protect, (ProtectItem{mount, "KEY", true, true, false, false, protected_text(mount)}));
  EXPECT_FALSE(can_write(mount));
  // The key is not partitioned, so the flag is set on the whole disk's device.
  EXPECT_EQ(read_only_flag(disk->disk()), "1");
  const std::optional<UsbDrive> listed = usb_drive_info(mount);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->write_protected);
  EXPECT_FALSE(listed->protect_pending);

  const ProtectItem release = change(*disk, false);
  EXPECT_EQ(release, (ProtectItem{mount, "KEY", true, false, false, false, released_text(mount)}));
  EXPECT_TRUE(can_write(mount));
  EXPECT_EQ(read_only_flag(disk->disk()), "0");

  // The history holds the newest entry first: index 0 is the release and index 1 the protection.
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].title, "Clé USB protégée en écriture");
  EXPECT_EQ(history[1].detail, protected_text(mount));
  EXPECT_EQ(history[0].title, "Protection en écriture retirée");
  // Through the worker, each of the two changes launches pkexec once; in process it is never
  // called.
  EXPECT_EQ(standin_.calls("pkexec").size(), GetParam() ? 2u : 0u);  // one launch a change
}

INSTANTIATE_TEST_SUITE_P(Paths, LoopProtectionPaths, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& path) {
                           return path.param ? "ThroughTheWorker" : "InProcess";
                         });

// The mount options of the mount at `mount_point`, as mountinfo gives them.
std::string mount_options_of(const std::string& mount_point) {
  // The first six fields of each mountinfo line are read: mount id, parent id, major:minor, root,
  // mount point and options.
  std::istringstream lines(test::read_file("/proc/self/mountinfo"));
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options;
    fields >> id >> parent >> device >> root >> point >> options;
    if (point == mount_point) found = options;  // the last mount there is the one seen
  }
  return found;
}

bool has_option(const std::string& options, const std::string& option) {
  // Both strings are wrapped in commas so that only whole options match: "rw,nosuid" becomes
  // ",rw,nosuid,", which holds ",rw," but not ",r,".
  return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

// A key mounted nosuid, nodev and noexec keeps them once protected and once
// released: only the write flag changes.
TEST_F(LoopProtection, TheKeysOtherMountFlagsStay) {
  as_admin(true);
  LoopDiskShape shape = key();
  shape.mount_options = "nosuid,nodev,noexec";
  LoopDisk* disk = make("KEY", shape);
  if (disk == nullptr) return;
  const std::string& mount = disk->mount_point();
  // Protection is set and then removed; after each step, the write flag must match and the other
  // three flags must remain.
  for (const bool enable : {true, false}) {
    const ProtectItem item = change(*disk, enable);
    ASSERT_TRUE(item.ok) << item.message;
    ASSERT_EQ(item.protected_state, enable) << item.message;
    const std::string options = mount_options_of(mount);
    EXPECT_TRUE(has_option(options, enable ? "ro" : "rw")) << options;
    for (const std::string flag : {"nosuid", "nodev", "noexec"}) {
      EXPECT_TRUE(has_option(options, flag)) << flag << " lost: " << options;
    }
  }
}

TEST_F(LoopProtection, APartitionTakesTheProtectionWithoutItsWholeDisk) {
  as_admin(true);
  LoopDisk* disk = make("KEY", key(true));
  if (disk == nullptr) return;
  const ProtectItem protect = change(*disk, true);
  EXPECT_TRUE(protect.ok && protect.protected_state) << protect.message;
  EXPECT_FALSE(protect.whole_disk || protect.pending);
  // device() is the mounted partition and disk() the whole disk. Only the partition gets the
  // kernel's read-only flag.
  EXPECT_EQ(read_only_flag(disk->device()), "1");
  EXPECT_EQ(read_only_flag(disk->disk()), "0");
  EXPECT_FALSE(can_write(disk->mount_point()));
  EXPECT_FALSE(change(*disk, false).protected_state);
  EXPECT_EQ(read_only_flag(disk->device()), "0");
}

// The kernel refuses a read-only remount while a file is open for writing.
TEST_F(LoopProtection, AFileOpenForWritingLeavesTheProtectionPending) {
  as_admin(true);
  LoopDisk* disk = make("KEY", key());
  if (disk == nullptr) return;
  const std::string& mount = disk->mount_point();
  // The stream stays open until the remount below, so the file is still open for writing when the
  // change is made.
  std::ofstream open_file(mount + "/open.txt");
  open_file << "en cours";
  open_file.flush();

  const ProtectItem protect = change(*disk, true);
  // The request is accepted but not applied yet: ok is true, the state is not protected, and the
  // change is pending.
  EXPECT_TRUE(protect.ok);
  EXPECT_FALSE(protect.protected_state);
  EXPECT_TRUE(protect.pending);
  EXPECT_EQ(protect.message,
            fmt::format("La clé « KEY » ({}) sera protégée dès qu'elle sera remontée : un "
                        "fichier de la clé était ouvert. Fermez-le, démontez la clé puis "
                        "remontez-la sans la débrancher.",
                        mount));
  // A pending protection is still written to the history under the same title as one that took
  // effect.
  EXPECT_EQ(history_load().at(0).title, "Clé USB protégée en écriture");
  EXPECT_TRUE(usb_drive_info(mount)->protect_pending);

  // Mounted again, still plugged in: the key is read-only.
  open_file.close();
  // Once the file is closed, remounting the key applies the pending protection. The drive then
  // reports nothing pending.
  ASSERT_TRUE(disk->remount(""));
  EXPECT_FALSE(can_write(mount));
  EXPECT_FALSE(usb_drive_info(mount)->protect_pending);
}

TEST_F(LoopProtection, ADiskThatIsNotRemovableIsRefusedAndReadsItsState) {
  as_admin(true);
  // The disk is not removable and is mounted read-only, so the refused release still reports it as
  // protected.
  LoopDisk* disk = make("DISK", {.removable = false, .mount_options = "ro"});
  if (disk == nullptr) return;
  const ProtectItem item = change(*disk, false);
  EXPECT_FALSE(item.ok);
  EXPECT_TRUE(item.protected_state);
  EXPECT_EQ(item.message,
            fmt::format("La clé {0} n'a pas pu être libérée : {0}: n'est ni une clé USB ni une "
                        "carte mémoire : opération refusée.",
                        disk->mount_point()));
  // A refused drive leaves no history entry.
  EXPECT_TRUE(history_load().empty());
}

// The program itself, started with the worker switch as the elevation would.
class ProtectWorkerProgram : public LoopProtection {
 protected:
  // The items the worker wrote for its mode and drives, run by `user` (a
  // uid) when one is named.
  std::vector<ProtectItem> run_worker(std::string_view mode, const std::vector<std::string>& drives,
                                      const std::string& user = "") {
    // An empty user means the worker runs as the current user; otherwise the text is read as a
    // numeric uid and owns the worker folder.
    const std::optional<uid_t> owner =
        user.empty() ? std::nullopt : std::optional<uid_t>(std::stoul(user));
    // The result file is removed first, so a file left by an earlier run cannot pass for this
    // run's answer.
    const std::string result =
        (test::make_worker_folder(out_.path(), owner) / "talvo-usbprotect-1.json").native();
    std::filesystem::remove(result);
    std::string command = TALVO_PROGRAM_PATH;
    if (!user.empty()) {
      // setpriv switches both uid and gid to the user and drops the extra groups before the
      // program starts.
      command = fmt::format("setpriv --reuid={0} --regid={0} --clear-groups {1}", user, command);
    }
    // The worker takes its mode, the result file and then each drive, all quoted for the shell.
    command += fmt::format(" --usb-protect {} {}", mode, test::shell_quoted(result));
    for (const std::string& drive : drives) command += " " + test::shell_quoted(drive);
    const auto ran = test::run_shell(command);
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    // Unreadable result text fails the expectation and gives an empty list.
    auto items = protect_items_from_text(test::read_file(result));
    EXPECT_TRUE(items) << test::read_file(result);
    return items ? *items : std::vector<ProtectItem>{};
  }

  test::TempFolder out_;
};

TEST_F(ProtectWorkerProgram, ProtectsAndReleasesTheDrivesItIsGiven) {
  LoopDisk* disk = make("KEY", key());
  if (disk == nullptr) return;
  const std::string& mount = disk->mount_point();
  // The system drive among them is dropped.
  const std::vector<std::string> drives = {"/", drive_key(mount)};
  // The worker's items carry an empty message; only the drive state fields are compared.
  EXPECT_EQ(run_worker("on", drives),
            (std::vector<ProtectItem>{{mount, "KEY", true, true, false, false, ""}}));
  EXPECT_FALSE(can_write(mount));
  EXPECT_EQ(run_worker("off", drives),
            (std::vector<ProtectItem>{{mount, "KEY", true, false, false, false, ""}}));
  EXPECT_TRUE(can_write(mount));
}

// Without the right to change a block device, the drive fails, the request not.
TEST_F(ProtectWorkerProgram, AWorkerWithoutRightsAnswersTheDrivesFailure) {
  LoopDisk* disk = make("KEY", key());
  if (disk == nullptr) return;
  // The folder is opened to all so that the unprivileged user can write its result file there.
  std::filesystem::permissions(out_.path(), std::filesystem::perms::all);
  const std::vector<ProtectItem> items =
      run_worker("on", {drive_key(disk->mount_point())}, std::to_string(test::test_user()));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].ok);
  EXPECT_NE(items[0].message.find(fmt::format("n'a pas pu être protégée : Ouverture de {} "
                                              "impossible : Permission refusée",
                                              disk->device())),
            std::string::npos)
      << items[0].message;
  // The failed change leaves the key writable.
  EXPECT_TRUE(can_write(disk->mount_point()));
}

}  // namespace
}  // namespace talvo
