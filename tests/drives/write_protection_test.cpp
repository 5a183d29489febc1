/*
 * Tests the write-protection requests, the messages shown to the user and the elevated worker. A
 * request is checked first: bad names, an empty list or the system disk are refused before any
 * command runs. Drives that pass go to the worker either directly, when admin, or through pkexec,
 * which runs this test program with "--usb-protect", the mode, a result file and each drive key.
 * The worker writes a JSON array of items that protect_items_from_text reads back. The history
 * stays empty whenever nothing was changed.
 */
#include "drives/write_protection.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "drive_fixture.h"
#include "drives/drive_name.h"
#include "drives/protect_worker.h"
#include "kit/admin_answer.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "kit/worker_folder.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::string_view kRefusedElevation =
    "Autorisation administrateur refusée : la protection n'a pas été modifiée. Cause : la demande "
    "d’autorisation a été refusée.";

// A fixed SATA disk, which is not listed as a removable drive; only its mounted read-only flag is
// chosen.
test::DriveShape internal_disk(bool mounted_read_only) {
  test::DriveShape disk;
  disk.bus = test::DriveBus::sata;
  disk.removable = false;
  disk.mounted_read_only = mounted_read_only;
  return disk;
}

// The history is cleared before each test, so the history_load checks see only that test's writes;
// standin_ records the external commands called and answers them as told.
class WriteProtection : public testing::Test {
 protected:
  void SetUp() override { history_clear(); }

  // With true the job runs without pkexec; with false it asks pkexec, as the elevation tests show.
  void as_admin(bool admin) {
    admin_.reset();
    admin_.emplace(admin);
  }

  std::optional<test::ScopedAdminAnswer> admin_;
  test::Standin standin_;
  test::DriveFixture drives_;
};

TEST_F(WriteProtection, RefusesBadRequestsBeforeTouchingAnything) {
  const std::string key = drives_.plug("e");
  // One bad entry refuses the whole request, even after a valid key.
  EXPECT_EQ(set_usb_write_protection({key, "E1"}, true).error(), "Lecteur invalide : E1");
  EXPECT_EQ(set_usb_write_protection({}, true).error(), "Aucune clé USB connectée.");
  // " / " is trimmed to "/", and the system disk is refused in path and in key form alike.
  EXPECT_EQ(set_usb_write_protection({key, " / "}, true).error(),
            "Le disque système ne peut pas être protégé en écriture.");
  EXPECT_EQ(set_usb_write_protection({drive_key("/")}, false).error(),
            "Le disque système ne peut pas être protégé en écriture.");
  EXPECT_TRUE(standin_.calls("powershell").empty());
}

// What is not a removable drive is refused drive by drive, and its item tells
// whether its volume is read-only all the same.
TEST_F(WriteProtection, ARefusedDriveReadsTheStateOfItsVolume) {
  const std::string locked = drives_.plug("locked", internal_disk(true));
  const std::string open = drives_.plug("open", internal_disk(false));
  as_admin(true);
  // A plain path and a key are both accepted; the items come back in request order with the mount
  // path, an empty name, and protected_state taken from the volume's mounted read-only flag.
  const auto items = usb_write_protect_job({locked, drive_key(open)}, true);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  for (const ProtectItem& item : *items) {
    EXPECT_FALSE(item.ok);
    EXPECT_FALSE(item.pending || item.whole_disk);
    EXPECT_EQ(item.name, "");
    EXPECT_EQ(item.message,
              fmt::format("La clé {0} n'a pas pu être protégée : {0}: n'est ni une clé USB ni "
                          "une carte mémoire : opération refusée.",
                          item.mount));
  }
  EXPECT_EQ((*items)[0].mount, locked);
  EXPECT_TRUE((*items)[0].protected_state);
  EXPECT_EQ((*items)[1].mount, open);
  EXPECT_FALSE((*items)[1].protected_state);
  EXPECT_TRUE(history_load().empty());
}

// Started from a USB key: another volume of that key is the system's disk.
TEST_F(WriteProtection, AVolumeOfTheSystemsDiskIsRefused) {
  const std::string key = drives_.plug("key");
  // The same root mount on /dev/sdb1 as in the listing tests, so the key shares the system's disk.
  drives_.add_mount_line(test::mountinfo_line(9, "8:17", "/", "/", "rw", "ext4", "/dev/sdb1"));
  as_admin(true);
  const auto items = set_usb_write_protection({key}, true);
  ASSERT_TRUE(items);
  EXPECT_FALSE((*items)[0].ok);
  EXPECT_TRUE((*items)[0].message.ends_with(" : Disque système : opération refusée."))
      << (*items)[0].message;
}

// first + "/" names first again and is sent only once, so the call holds six arguments: the
// program, "--usb-protect", the mode, the result file and two keys.
TEST_F(WriteProtection, TheWorkerIsAskedForTheModeAndEachDriveByItsKey) {
  const std::string first = drives_.plug("caf\xe9");
  const std::string second = drives_.plug("f");
  as_admin(false);
  standin_.answer("pkexec", {.stderr_bytes = "Request dismissed", .exit_code = 126});
  for (const bool enable : {true, false}) {
    EXPECT_EQ(set_usb_write_protection({first, second, first + "/"}, enable).error(),
              kRefusedElevation);
    const std::vector<std::string> call = standin_.calls("pkexec").back();
    ASSERT_EQ(call.size(), 6u);
    EXPECT_EQ(call[1], "--usb-protect");
    EXPECT_EQ(call[2], enable ? "on" : "off");
    EXPECT_TRUE(call[3].ends_with(".json")) << call[3];
    EXPECT_EQ(call[4], drive_key(first));
    EXPECT_EQ(call[5], drive_key(second));
  }
  EXPECT_TRUE(history_load().empty());
}

TEST_F(WriteProtection, ARefusedElevationChangesNothing) {
  const std::string key = drives_.plug("e");
  as_admin(false);
  standin_.answer("pkexec", {.stderr_bytes = "Request dismissed", .exit_code = 126});
  EXPECT_EQ(usb_write_protect_job({key}, true).error(), kRefusedElevation);
  EXPECT_TRUE(history_load().empty());
}

TEST(ProtectedMessage, NamesTheKeyAndWhatToDo) {
  // The mount loses its trailing separator ("E:\\" → "E:", "/media/k/" → "/media/k"); an empty
  // name or the default "Périphérique USB" shows the bare mount, while another name is quoted
  // before it.
  EXPECT_EQ(protected_message("E:\\", "PHOTOS", false, true, true, false),
            "Protection retirée. Retirez puis rebranchez la clé « PHOTOS » (E:) pour pouvoir y "
            "écrire de nouveau.");
  EXPECT_EQ(protected_message("E:\\", "", true, true, false, true),
            "La clé E: est protégée en écriture. Vous pouvez ouvrir et lire vos fichiers ; rien ne "
            "peut plus y être ajouté, modifié ni supprimé, pas même par un virus. Cette clé "
            "n'accepte la protection que sur la clé entière : tous ses volumes sont protégés.");
  // The kernel forgets the flag of an unplugged key: it is applied by
  // mounting the key again, not by plugging it in again.
  EXPECT_EQ(protected_message("/media/k", "Périphérique USB", true, false, true, false),
            "La clé /media/k sera protégée dès qu'elle sera remontée : un fichier de la clé était "
            "ouvert. Fermez-le, démontez la clé puis remontez-la sans la débrancher.");
  EXPECT_EQ(protected_message("/media/k/", "K", false, false, false, false),
            "La clé « K » (/media/k) n'est plus protégée : vous pouvez de nouveau y écrire.");
}

class ProtectWorker : public testing::Test {
 protected:
  test::DriveFixture drives_;
  test::TempFolder out_;
  // Declared after out_, so out_ already exists when this path is built inside its worker folder.
  const std::string result =
      (test::make_worker_folder(out_.path()) / "talvo-usbprotect-1.json").string();
};

TEST_F(ProtectWorker, ExitCodesAndTheResultFile) {
  // Without a result path the worker exits with 2 and writes nothing; with a path and no drive it
  // writes an empty array and exits with 0.
  EXPECT_EQ(usb_protect_worker({"on"}), 2);
  EXPECT_FALSE(std::filesystem::exists(result));
  EXPECT_EQ(usb_protect_worker({"on", result}), 0);
  EXPECT_EQ(test::read_file(result), "[]");
}

// It runs as root: any other place for its result is refused before anything is done.
TEST_F(ProtectWorker, APathOutsideAPrivateResultFolderChangesNothing) {
  const std::string disk = drives_.plug("d", internal_disk(true));
  // The right file name directly in the temporary folder, outside the folder make_worker_folder
  // prepares.
  const std::string outside = (out_ / "talvo-usbprotect-1.json").string();
  EXPECT_EQ(usb_protect_worker({"off", outside, drive_key(disk)}), 2);
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(ProtectWorker, DropsTheSystemDriveAndAnswersEachOtherDrive) {
  const std::string disk = drives_.plug("d", internal_disk(true));
  // "/" and its key are dropped as the system drive and "12" yields no item, so the only item is
  // the internal disk, refused; it still reads as protected because its volume is mounted
  // read-only.
  EXPECT_EQ(usb_protect_worker({"off", result, "/", drive_key("/"), drive_key(disk), "12"}), 0);
  const auto items = protect_items_from_text(test::read_file(result));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].mount, disk);
  EXPECT_FALSE((*items)[0].ok);
  EXPECT_TRUE((*items)[0].protected_state);
  EXPECT_NE((*items)[0].message.find("n'a pas pu être libérée"), std::string::npos);
}

}  // namespace
}  // namespace talvo
