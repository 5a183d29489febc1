// services.json is kept like every other store: private to the user and in
// the pretty form, after a real change made with the stand-in service
// manager on this program's own session bus.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kit/admin_answer.h"
#include "kit/environment.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "system/services_change.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

class ServicesStoreFile : public testing::Test {
 protected:
  fs::path store() const { return root / "TALVO" / "services.json"; }

  test::TempFolder root;
  test::TempFolder temp;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment temp_variable{"TEMP", temp.path().string()};
  test::ScopedEnvironment test_folders{"TMPDIR", temp.path().string()};
  test::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS",
                                     test::session_bus_address().value_or("")};
  test::ScopedAdminAnswer administrator{true};
};

TEST_F(ServicesStoreFile, AChangeLeavesItPrivateAndPretty) {
  auto manager = test::StandinSystemd::start({{.name = "cups.service",
                                               .description = "CUPS",
                                               .active_state = "active",
                                               .unit_file_state = "enabled",
                                               .program = "/usr/sbin/cupsd"}});
  ASSERT_TRUE(manager) << manager.error();

  const auto stopped = change_service("cups.service", true);
  ASSERT_TRUE(stopped) << stopped.error();

  EXPECT_EQ(fs::status(store()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::read_file(store()), "{\n  \"cups.service\": \"Auto\"\n}");
}

}  // namespace
}  // namespace talvo
