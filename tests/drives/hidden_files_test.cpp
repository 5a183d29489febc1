#include "drives/hidden_files.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "drive_fixture.h"
#include "kit/standin.h"
#include "store/history.h"

namespace talvo {
namespace {

class HiddenFiles : public testing::Test {
 protected:
  void SetUp() override { history_clear(); }
  test::Standin standin_;
  test::DriveFixture drives_;
};

TEST_F(HiddenFiles, RunsAttribOverTheWholeDriveAndLogsTheMountAsSent) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  for (const std::string& sent : {key, key + "/", key + "//"}) {
    history_clear();
    const auto restored = usb_restore_job(sent);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, "Contenu restauré : les fichiers cachés/système ont été rendus visibles.");
    EXPECT_EQ(standin_.calls("attrib").back(),
              (std::vector<std::string>{"-H", "-S", "/S", "/D", key + "/*.*"}));
    EXPECT_EQ(history_load().at(0).detail,
              fmt::format("Attributs cachés/système retirés sur {}.", sent));
  }
}

TEST_F(HiddenFiles, AFailedRunOfAttribIsAFailure) {
  const std::string key = drives_.plug("e", test::kUsbKey);
  standin_.answer("attrib", {.stderr_bytes = "Accès refusé\n", .exit_code = 5});
  EXPECT_EQ(usb_restore_job(key).error(), "Restauration impossible : Accès refusé");
  EXPECT_TRUE(history_load().empty());
}

TEST_F(HiddenFiles, RefusesWhatIsNotAListedRemovableDrive) {
  const std::string disk = drives_.plug("d", "opens=1\nbus=other\ntotal=1\n");
  const std::string system = drives_.plug("s", "removable=1\nopens=1\nsystem=1\ntotal=1\n");
  for (const std::string& mount : {disk, system, std::string("/"), std::string("E:\\")}) {
    EXPECT_EQ(usb_restore_job(mount).error(),
              fmt::format("Restauration refusée : {} n'est ni une clé USB ni une carte mémoire "
                          "branchée.",
                          mount));
  }
  EXPECT_TRUE(standin_.calls("attrib").empty());
  EXPECT_TRUE(history_load().empty());
}

}  // namespace
}  // namespace talvo
