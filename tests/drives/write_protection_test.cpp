#include "drives/write_protection.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "drive_fixture.h"
#include "drives/protect_worker.h"
#include "kit/admin_answer.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::string_view kScript = "Get-Partition";

class WriteProtection : public testing::Test {
 protected:
  void SetUp() override { history_clear(); }

  void as_admin(bool admin) {
    admin_.reset();
    admin_.emplace(admin);
  }

  std::optional<test::ScopedAdminAnswer> admin_;
  test::Standin standin_;
  test::DriveFixture drives_;
};

TEST_F(WriteProtection, RefusesBadRequestsBeforeTouchingAnything) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  drives_.plug("s", "removable=1\nopens=1\nsystem=1\ntotal=1\n");
  EXPECT_EQ(set_usb_write_protection({key, "E1"}, true).error(), "Lecteur invalide : E1");
  EXPECT_EQ(set_usb_write_protection({}, true).error(), "Aucune clé USB connectée.");
  EXPECT_EQ(set_usb_write_protection({drives_.root("s").string() + "/"}, true).error(),
            "Le disque système ne peut pas être protégé en écriture.");
  EXPECT_TRUE(standin_.calls("powershell").empty());
}

TEST_F(WriteProtection, AnAdministratorChangesListedDrivesInProcessAndLogsThem) {
  const std::string key = drives_.plug("e", fmt::format("{}volume_ro=1\n", test::kUsbKey));
  const std::string disk = drives_.plug("f", "opens=1\nbus=other\ntotal=1\n");
  as_admin(true);
  standin_.answer("powershell", {.stdout_bytes = "VOLUME\r\n", .match = std::string(kScript)});

  const auto items = usb_write_protect_job({key, key + "/", disk}, true);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  const ProtectItem& first = (*items)[0];
  EXPECT_EQ(first.mount, key);
  EXPECT_EQ(first.name, "PHOTOS");
  EXPECT_TRUE(first.ok && first.protected_state);
  EXPECT_FALSE(first.pending || first.whole_disk);
  EXPECT_EQ(first.message,
            fmt::format("La clé « PHOTOS » ({}) est protégée en écriture. Vous pouvez ouvrir et "
                        "lire vos fichiers ; rien ne peut plus y être ajouté, modifié ni "
                        "supprimé, pas même par un virus.",
                        key));
  EXPECT_FALSE((*items)[1].ok);
  EXPECT_EQ((*items)[1].message,
            fmt::format("La clé {0} n'a pas pu être protégée : {0}: n'est ni une "
                        "clé USB ni une carte mémoire : opération refusée.",
                        disk));
  // The script ran for the key alone, its name quoted.
  int scripts = 0;
  for (const auto& call : standin_.calls("powershell")) {
    if (call.back().find(kScript) != std::string::npos) {
      ++scripts;
      EXPECT_EQ(call.back(), write_protect_script_text(key, true));
    }
  }
  EXPECT_EQ(scripts, 1);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].title, "Clé USB protégée en écriture");
}

TEST_F(WriteProtection, AVolumeThatStillReadsWritableIsPending) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  as_admin(true);
  standin_.answer("powershell", {.stdout_bytes = "DISQUE\r\n", .match = std::string(kScript)});
  const auto items = set_usb_write_protection({key}, true);
  ASSERT_TRUE(items) << items.error();
  EXPECT_TRUE((*items)[0].pending);
  EXPECT_TRUE((*items)[0].whole_disk);
  EXPECT_EQ((*items)[0].message,
            fmt::format("La clé « PHOTOS » ({}) sera protégée dès qu'elle sera rebranchée : un "
                        "fichier de la clé était ouvert. Fermez-le, retirez la clé puis "
                        "rebranchez-la.",
                        key));
}

TEST_F(WriteProtection, AFailingScriptGivesItsFirstLine) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  as_admin(true);
  standin_.answer("powershell", {.stderr_bytes = "\r\nDisque système : opération refusée.\r\n"
                                                 "Au caractère Ligne:1 : 2\r\n",
                                 .exit_code = 1,
                                 .match = std::string(kScript)});
  const auto items = usb_write_protect_job({key}, false);
  ASSERT_TRUE(items);
  EXPECT_FALSE((*items)[0].ok);
  EXPECT_EQ((*items)[0].message,
            fmt::format("La clé « PHOTOS » ({}) n'a pas pu être libérée : Disque "
                        "système : opération refusée.",
                        key));
  EXPECT_TRUE(history_load().empty());
}

TEST_F(WriteProtection, TheElevatedWorkerChangesTheDrivesAndTheRequesterMeasures) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  as_admin(false);
  standin_.answer("powershell", {.stdout_bytes = "OK\r\n", .match = std::string(kScript)});
  standin_.answer("pkexec", {.run_arguments = true});
  const auto items = usb_write_protect_job({key}, false);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_TRUE((*items)[0].ok);
  EXPECT_FALSE((*items)[0].protected_state);
  EXPECT_EQ((*items)[0].message,
            fmt::format("La clé « PHOTOS » ({}) n'est plus protégée : vous pouvez de nouveau y "
                        "écrire.",
                        key));
  EXPECT_EQ(history_load().at(0).title, "Protection en écriture retirée");
}

TEST_F(WriteProtection, ARefusedElevationChangesNothing) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  as_admin(false);
  standin_.answer("pkexec", {.stderr_bytes = "Request dismissed", .exit_code = 126});
  EXPECT_EQ(usb_write_protect_job({key}, true).error(),
            "Autorisation administrateur refusée : la protection n'a pas été modifiée.");
  EXPECT_TRUE(history_load().empty());
}

TEST(ProtectedMessage, ReleasePendingLowersTheLabel) {
  EXPECT_EQ(protected_message("E:\\", "PHOTOS", false, true, true, false),
            "Protection retirée. Retirez puis rebranchez la clé « PHOTOS » (E:) pour pouvoir y "
            "écrire de nouveau.");
  EXPECT_EQ(protected_message("E:\\", "", true, true, false, true),
            "La clé E: est protégée en écriture. Vous pouvez ouvrir et lire vos fichiers ; rien ne "
            "peut plus y être ajouté, modifié ni supprimé, pas même par un virus. Cette clé "
            "n'accepte la protection que sur la clé entière : tous ses volumes sont protégés.");
}

TEST(WriteProtectScript, QuotesTheDriveEverywhere) {
  const std::string script = write_protect_script_text("/media/l'$(x)", true);
  EXPECT_NE(script.find("-DriveLetter '/media/l''$(x)'"), std::string::npos);
  EXPECT_EQ(script.find('"'), std::string::npos);  // nothing is expanded
  EXPECT_TRUE(
      script.ends_with("throw ('Windows refuse la lecture seule sur cette clé. ' + $o) } }"));
}

class ProtectWorker : public testing::Test {
 protected:
  test::Standin standin_;
  test::DriveFixture drives_;
  test::TempFolder out_;
};

TEST_F(ProtectWorker, ExitCodesAndTheResultFile) {
  const std::string result = (out_ / "r.json").string();
  EXPECT_EQ(usb_protect_worker({"on"}), 2);
  EXPECT_FALSE(std::filesystem::exists(result));
  EXPECT_EQ(usb_protect_worker({"on", result}), 0);
  EXPECT_EQ(test::read_file(result), "[]");
}

TEST_F(ProtectWorker, DropsTheSystemDriveAndWritesTheModeAsProtected) {
  const std::string system = drives_.plug("c", "removable=1\nopens=1\nsystem=1\ntotal=1\n");
  const std::string key = drives_.plug("e", test::kUsbKey);
  standin_.answer("powershell", {.stdout_bytes = "VOLUME", .match = std::string(kScript)});
  const std::string result = (out_ / "r.json").string();
  EXPECT_EQ(usb_protect_worker({"on", result, system, key, "12"}), 0);
  const auto items = protect_items_from_text(test::read_file(result));
  ASSERT_TRUE(items);
  EXPECT_EQ(*items, (std::vector<ProtectItem>{{key, "PHOTOS", true, true, false, false, ""}}));

  std::filesystem::remove(result);
  standin_.answer("powershell", {.stdout_bytes = "OK", .match = "OK"});
  EXPECT_EQ(usb_protect_worker({"ON", result, key}), 0);  // anything but "on" releases
  EXPECT_FALSE(protect_items_from_text(test::read_file(result))->at(0).protected_state);
}

}  // namespace
}  // namespace talvo
