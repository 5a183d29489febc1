#include "system/services_worker.h"

#include <gtest/gtest.h>

#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

class ServiceWorker : public testing::Test {
 protected:
  int run(std::vector<std::string> arguments) { return service_action_worker(arguments); }

  std::string report() const { return test::read_file(result); }

  std::vector<std::string> scripts() const {
    std::vector<std::string> scripts;
    for (const auto& call : standin.calls("powershell")) scripts.push_back(call.back());
    return scripts;
  }

  test::TempFolder folder;
  fs::path result = folder / "talvo-svc-1.json";
  test::Standin standin;
};

TEST_F(ServiceWorker, WithoutArgumentsWritesNothing) {
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(fs::is_empty(folder.path()));
  EXPECT_TRUE(scripts().empty());
}

TEST_F(ServiceWorker, WithOnlyAPathRefusesTheMissingName) {
  EXPECT_EQ(run({result.string()}), 0);
  EXPECT_EQ(report(), R"({"ok":false,"message":"Nom de service invalide."})");
  EXPECT_TRUE(scripts().empty());
}

TEST_F(ServiceWorker, RefusesTheProgramsOwnServiceInAnyCase) {
  EXPECT_EQ(run({result.string(), "stop", "MyTaLvOService", "Automatic"}), 0);
  EXPECT_EQ(report(), R"({"ok":false,"message":"Nom de service invalide."})");
  EXPECT_TRUE(scripts().empty());
}

TEST_F(ServiceWorker, StopsAndReportsSuccess) {
  standin.answer("powershell", {.stdout_bytes = "OK\r\n"});
  EXPECT_EQ(run({result.string(), "stop", "SysMain", "Automatic"}), 0);
  EXPECT_EQ(report(), R"({"ok":true,"message":""})");
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           "$ErrorActionPreference='Stop'; Set-Service -Name 'SysMain' "
                           "-StartupType Disabled; Stop-Service -Name 'SysMain' -Force; 'OK'"}));
}

TEST_F(ServiceWorker, AnyOtherActionRestoresThroughTheLabelAgain) {
  EXPECT_EQ(run({result.string(), "Stop", "Fax", "auto"}), 0);
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           "$ErrorActionPreference='Stop'; Set-Service -Name 'Fax' -StartupType "
                           "Automatic; Start-Service -Name 'Fax'; 'OK'"}));
}

TEST_F(ServiceWorker, AMissingStartTypeRestoresManual) {
  EXPECT_EQ(run({result.string(), "start", "Fax"}), 0);
  EXPECT_EQ(scripts(), (std::vector<std::string>{"$ErrorActionPreference='Stop'; Set-Service "
                                                 "-Name 'Fax' -StartupType Manual; 'OK'"}));
}

TEST_F(ServiceWorker, ReportsTheFirstLineOfAFailureAndStillEndsWithZero) {
  standin.answer(
      "powershell",
      {.stdout_bytes = "partial", .stderr_bytes = "\r\n Accès refusé\r\n", .exit_code = 1});
  EXPECT_EQ(run({result.string(), "stop", "Fax", "Manual"}), 0);
  EXPECT_EQ(report(), R"({"ok":false,"message":"Accès refusé"})");
}

TEST_F(ServiceWorker, AnUnwritablePathIsIgnored) {
  EXPECT_EQ(run({(folder / "missing" / "r.json").string(), "stop", "Fax"}), 0);
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace talvo
