#include "system/services_change.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/admin_answer.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/elevated_relaunch.h"
#include "platform/executable_path.h"
#include "platform/process_table.h"
#include "store/history.h"
#include "system/services_listing.h"
#include "system/services_store.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStopScript =
    "$ErrorActionPreference='Stop'; Set-Service -Name 'SysMain' -StartupType Disabled; "
    "Stop-Service -Name 'SysMain' -Force; 'OK'";
constexpr std::string_view kStopped =
    "« SysMain » est arrêté et ne redémarrera plus avec Windows. Vous pouvez le réactiver ici à "
    "tout moment.";
constexpr std::string_view kRefused =
    "Autorisation administrateur refusée : le service n'a pas été modifié.";

// The machine's services as the query prints them: SysMain in the given state
// and start mode, a service of other software whose name has a blank, and the
// program's own service.
std::string query_output(std::string_view state, std::string_view start_mode) {
  return fmt::format(
      R"([{{"Name":"SysMain","DisplayName":"SysMain","State":"{}","StartMode":"{}",)"
      R"("ProcessId":0,"PathName":"C:\\WINDOWS\\system32\\svchost.exe -k netsvcs"}},)"
      R"({{"Name":"Acme Sync","DisplayName":"Synchronisation Acme","State":"Running",)"
      R"("StartMode":"Manual","ProcessId":310,"PathName":"C:\\Program Files\\Acme\\sync.exe",)"
      R"("Mem":1048576}},)"
      R"({{"Name":"TalvoGuard","State":"Running","StartMode":"Auto","ProcessId":320,)"
      R"("PathName":"C:\\Program Files\\G\\g.exe"}}])",
      state, start_mode);
}

struct Logged {
  std::string title;
  std::string detail;
  bool operator==(const Logged&) const = default;
};

void PrintTo(const Logged& logged, std::ostream* out) {
  *out << logged.title << " / " << logged.detail;
}

class ServiceChanges : public testing::Test {
 protected:
  // Fresh stand-ins: what the next calls find on the machine.
  test::Standin& host(bool admin, std::string_view state = "Running",
                      std::string_view start_mode = "Auto") {
    standin.reset();
    standin.emplace();
    administrator.reset();
    administrator.emplace(admin);
    standin->answer("powershell",
                    {.stdout_bytes = query_output(state, start_mode), .match = "Win32_Service"});
    return *standin;
  }

  // The scripts PowerShell was given since the last host(), in order.
  std::vector<std::string> scripts() const {
    std::vector<std::string> scripts;
    for (const auto& call : standin->calls("powershell")) scripts.push_back(call.back());
    return scripts;
  }

  std::string last_script() const { return scripts().back(); }

  std::string store_text() const { return test::read_file(root / "TALVO" / "services.json"); }

  std::vector<Logged> history() const {
    std::vector<Logged> logged;
    for (const HistoryEvent& event : history_load()) logged.push_back({event.title, event.detail});
    return logged;
  }

  bool temp_is_empty() const {
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      ADD_FAILURE() << "left in the temporary folder: " << entry.path();
    }
    return fs::is_empty(temp.path());
  }

  test::TempFolder root;
  test::TempFolder temp;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment temp_variable{"TEMP", temp.path().string()};
  // The stand-ins' own folders are made beside the data, not in TEMP.
  test::ScopedEnvironment test_folders{"TMPDIR", root.path().string()};
  test::ScopedEnvironment system_root{"SystemRoot", "C:\\Windows"};
  std::optional<test::Standin> standin;
  std::optional<test::ScopedAdminAnswer> administrator;
};

TEST_F(ServiceChanges, AnAdministratorStopsStopsAgainAndRestoresTheFirstMode) {
  host(true, "Running", "Auto");
  EXPECT_EQ(test::describe(change_service("sysmain", true)), "ok:" + std::string(kStopped));
  EXPECT_EQ(store_text(), R"({"SysMain":"Auto"})");
  ASSERT_EQ(scripts().size(), 2u);  // the query, then the change
  EXPECT_EQ(scripts()[0], kServicesQuery);
  EXPECT_EQ(last_script(), kStopScript);

  // Another tool started it again; the listing now says Disabled.
  host(true, "Running", "Disabled");
  EXPECT_EQ(test::describe(change_service("SysMain", true)), "ok:" + std::string(kStopped));
  EXPECT_EQ(store_text(), R"({"SysMain":"Auto"})");

  host(true, "Stopped", "Disabled");
  EXPECT_EQ(test::describe(change_service("SYSMAIN", false)), "ok:« SysMain » est réactivé.");
  EXPECT_EQ(last_script(),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'SysMain' -StartupType Automatic; "
            "Start-Service -Name 'SysMain'; 'OK'");
  EXPECT_EQ(store_text(), "{}");
  EXPECT_EQ(history(), (std::vector<Logged>{
                           {"Service réactivé", "SysMain remis dans son état d'origine."},
                           {"Service arrêté", "SysMain arrêté et désactivé au démarrage."},
                           {"Service arrêté", "SysMain arrêté et désactivé au démarrage."},
                       }));
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ServiceChanges, ARestoreWithoutSavedModeSetsManualWithoutStarting) {
  host(true);
  EXPECT_EQ(test::describe(change_service("acme sync", false)),
            "ok:« Synchronisation Acme » est réactivé.");
  EXPECT_EQ(last_script(),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'Acme Sync' -StartupType Manual; "
            "'OK'");
  EXPECT_EQ(store_text(), "{}");
}

TEST_F(ServiceChanges, AGrantedElevationRunsTheWorkerWithFiveArguments) {
  host(false).answer("pkexec", {.run_arguments = true});
  EXPECT_EQ(test::describe(change_service("SysMain", true)), "ok:" + std::string(kStopped));

  const std::vector<std::string> ran = scripts();
  ASSERT_EQ(ran.size(), 2u);  // the query, then the worker's change
  EXPECT_EQ(ran[1], kStopScript);
  const auto elevations = standin->calls("pkexec");
  ASSERT_EQ(elevations.size(), 1u);
  ASSERT_EQ(elevations[0].size(), 6u);
  const fs::path result(elevations[0][2]);
  EXPECT_EQ(result.filename(), "talvo-svc-" + std::to_string(platform::own_process_id()) + ".json");
  EXPECT_EQ(result.parent_path().parent_path(), temp.path());
  EXPECT_EQ(elevations[0],
            (std::vector<std::string>{platform::executable_path()->native(), "--svc-action",
                                      result.native(), "stop", "SysMain", "Automatic"}));

  EXPECT_EQ(store_text(), R"({"SysMain":"Auto"})");
  EXPECT_EQ(history().size(), 1u);
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ServiceChanges, ANameWithABlankReachesTheWorkerAsOneArgument) {
  root.write("TALVO/services.json", R"({"Acme Sync":"Auto"})");
  host(false).answer("pkexec", {.run_arguments = true});
  EXPECT_EQ(test::describe(change_service("Acme Sync", false)),
            "ok:« Synchronisation Acme » est réactivé.");
  EXPECT_EQ(last_script(),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'Acme Sync' -StartupType Automatic; "
            "Start-Service -Name 'Acme Sync'; 'OK'");
  EXPECT_EQ(store_text(), "{}");
}

TEST_F(ServiceChanges, ARefusedElevationChangesNothing) {
  for (const int refusal : {126, 127}) {
    host(false).answer("pkexec", {.stderr_bytes = "Error executing command as another user: Not "
                                                  "authorized\n",
                                  .exit_code = refusal});
    EXPECT_EQ(test::describe(change_service("SysMain", true)), "failed:" + std::string(kRefused));
    EXPECT_EQ(scripts().size(), 1u);
    EXPECT_TRUE(load_stopped_services().empty());
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(temp_is_empty());
  }
}

TEST_F(ServiceChanges, WithoutPkexecTheRefusalSaysWhy) {
  host(false);
  // Only the stand-ins, and no pkexec among them.
  const test::ScopedEnvironment path("PATH", standin->program_folder().string());
  fs::remove(standin->program_folder() / "pkexec");
  EXPECT_EQ(test::describe(change_service("SysMain", true)),
            "failed:" + std::string(kRefused) +
                " pkexec est introuvable : les droits administrateur ne peuvent pas être "
                "demandés sur ce système.");
  EXPECT_TRUE(load_stopped_services().empty());
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ServiceChanges, AFailedStopKeepsTheFormerModeForTheRestore) {
  host(true).answer("powershell", {.stderr_bytes = "\r\n   \r\n  Stop-Service : Impossible "
                                                   "d’arrêter le service.  \r\nAu caractère "
                                                   "Ligne:1 : 80\r\n",
                                   .exit_code = 1,
                                   .match = "Set-Service"});
  EXPECT_EQ(test::describe(change_service("SysMain", true)),
            "failed:« SysMain » n'a pas pu être modifié : Stop-Service : Impossible d’arrêter le "
            "service.");
  EXPECT_EQ(store_text(), R"({"SysMain":"Auto"})");
  EXPECT_TRUE(history().empty());

  // Its start type was already Disabled when the stop failed.
  host(true, "Running", "Disabled");
  EXPECT_EQ(test::describe(change_service("SysMain", false)), "ok:« SysMain » est réactivé.");
  EXPECT_EQ(last_script(),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'SysMain' -StartupType Automatic; "
            "Start-Service -Name 'SysMain'; 'OK'");
}

TEST_F(ServiceChanges, AFailedRestoreLeavesTheStoreAsItWas) {
  root.write("TALVO/services.json", R"({"SysMain":"Manual"})");
  host(true, "Stopped", "Disabled")
      .answer("powershell",
              {.stderr_bytes = "Accès refusé", .exit_code = 1, .match = "Set-Service"});
  EXPECT_EQ(test::describe(change_service("SysMain", false)),
            "failed:« SysMain » n'a pas pu être modifié : Accès refusé");
  EXPECT_EQ(store_text(), R"({"SysMain":"Manual"})");
  EXPECT_TRUE(history().empty());
}

TEST_F(ServiceChanges, TheWorkersFailureReachesTheMessage) {
  test::Standin& machine = host(false);
  machine.answer("pkexec", {.run_arguments = true});
  machine.answer("powershell", {.stderr_bytes = "\n\nSet-Service : Service introuvable\n",
                                .exit_code = 1,
                                .match = "Set-Service"});
  EXPECT_EQ(test::describe(change_service("SysMain", true)),
            "failed:« SysMain » n'a pas pu être modifié : Set-Service : Service introuvable");
  EXPECT_TRUE(temp_is_empty());
}

struct RefusedCase {
  std::string name;
  std::string service;
  std::string message;
};

class RefusedChanges : public ServiceChanges, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedChanges, RunNoChangeScript) {
  host(true);
  EXPECT_EQ(test::describe(change_service(GetParam().service, true)),
            "failed:" + GetParam().message);
  for (const std::string& script : scripts()) {
    EXPECT_EQ(script.find("Set-Service"), std::string::npos) << script;
  }
  EXPECT_FALSE(fs::exists(root / "TALVO" / "services.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedChanges,
    testing::Values(
        RefusedCase{"Quote", "Sys'Main", "Nom de service invalide."},
        RefusedCase{"Empty", "", "Nom de service invalide."},
        RefusedCase{"OwnService", "TalvoGuard", "Ce service ne peut pas être modifié par TALVO."},
        RefusedCase{"Unknown", "Fax", "Ce service ne peut pas être modifié par TALVO."}),
    test::CaseName());

TEST_F(ServiceChanges, NothingCanBeChangedWhenTheQueryFails) {
  standin.emplace();
  administrator.emplace(true);
  standin->answer("powershell", {.stderr_bytes = "Get-CimInstance : échec", .exit_code = 1});
  EXPECT_EQ(test::describe(change_service("SysMain", true)),
            "failed:Ce service ne peut pas être modifié par TALVO.");
}

struct LabelCase {
  std::string name;
  std::string start_mode;
  std::string label;
};

class StartModeLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(StartModeLabels, NameTheStartType) {
  EXPECT_EQ(start_mode_label(GetParam().start_mode), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartModeLabels,
                         testing::Values(LabelCase{"Auto", "Auto", "Automatic"},
                                         LabelCase{"AutoAnyCase", "aUTO", "Automatic"},
                                         LabelCase{"Automatic", "automatic", "Automatic"},
                                         LabelCase{"Disabled", "DISABLED", "Disabled"},
                                         LabelCase{"Manual", "Manual", "Manual"},
                                         LabelCase{"Boot", "Boot", "Manual"},
                                         LabelCase{"System", "System", "Manual"},
                                         LabelCase{"Empty", "", "Manual"},
                                         LabelCase{"NonAscii", "AUTOⅯ", "Manual"}),
                         test::CaseName());

TEST(ServiceChangeScript, RestoresEachSavedMode) {
  EXPECT_EQ(service_change_script("Fax", false, "auto"),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'Fax' -StartupType Automatic; "
            "Start-Service -Name 'Fax'; 'OK'");
  EXPECT_EQ(service_change_script("Fax", false, "Disabled"),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'Fax' -StartupType Disabled; 'OK'");
  EXPECT_EQ(service_change_script("Fax", false, "Manual"),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'Fax' -StartupType Manual; 'OK'");
  // A stop ignores the mode.
  EXPECT_EQ(service_change_script("Fax", true, "Auto"), service_change_script("Fax", true, ""));
}

TEST(FirstErrorLine, TakesTheFirstLineWithText) {
  EXPECT_EQ(first_error_line("\r\n  \r\n  Accès refusé \r\nLigne 2\r\n"), "Accès refusé");
  EXPECT_EQ(first_error_line("un\ndeux"), "un");
  EXPECT_EQ(first_error_line(" \t\n\r\n "), "");
  EXPECT_EQ(first_error_line("seule"), "seule");
}

TEST(ServiceWorkerArguments, AreOneElementEachAsTheyStand) {
  EXPECT_EQ(service_worker_arguments("/tmp/talvo-svc-4242.json", "SysMain", true, "Auto"),
            (std::vector<std::string>{"--svc-action", "/tmp/talvo-svc-4242.json", "stop", "SysMain",
                                      "Automatic"}));
  EXPECT_EQ(service_worker_arguments("/tmp/l'x \"y\"/r.json", "Acme Sync", false, "Disabled"),
            (std::vector<std::string>{"--svc-action", "/tmp/l'x \"y\"/r.json", "start", "Acme Sync",
                                      "Disabled"}));
}

}  // namespace
}  // namespace talvo
