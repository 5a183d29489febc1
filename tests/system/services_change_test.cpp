#include "system/services_change.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/admin_answer.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/failing_write_steps.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"
#include "platform/run/elevated_relaunch.h"
#include "store/history.h"
#include "system/services_listing.h"
#include "system/services_store.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using test::StandinUnit;

constexpr std::string_view kStopped =
    "« CUPS » est arrêté et ne redémarrera plus avec le système. Vous pouvez le réactiver ici à "
    "tout moment.";
constexpr std::string_view kRefused =
    "Autorisation administrateur refusée : le service n'a pas été modifié.";
// Every change first lists the services: two pattern queries, then one GetAll for each of the
// three units. changes() strips this prefix.
const Calls kListingCalls = {"ListUnitsByPatterns", "ListUnitFilesByPatterns",
                             "GetAll cups.service", "GetAll acme sync.service",
                             "GetAll talvo-guard.service"};
// A stop disables the unit file, reloads the manager and then stops the unit with job mode
// "replace", in that order.
const Calls kStop = {"DisableUnitFiles cups.service", "Reload", "StopUnit cups.service replace"};

// The machine's services: cups in the given state and unit file state, a
// service of other software whose name has a blank, and the program's own.
std::vector<StandinUnit> machine(std::string active, std::string file_state) {
  // cups has no main pid or memory. The second unit's name holds a blank, to check how arguments
  // are passed, and talvo-guard is a service that change_service must refuse.
  return {
      {.name = "cups.service",
       .description = "CUPS",
       .active_state = std::move(active),
       .unit_file_state = std::move(file_state),
       .program = "/usr/sbin/cupsd"},
      {.name = "acme sync.service",
       .description = "Synchronisation Acme",
       .active_state = "active",
       .unit_file_state = "static",
       .main_pid = 310,
       .memory = 1u << 20,
       .program = "/opt/acme/sync"},
      {.name = "talvo-guard.service",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 320,
       .program = "/opt/g/g"},
  };
}

struct Logged {
  std::string title;
  std::string detail;
  bool operator==(const Logged&) const = default;
};

// gtest finds this overload, so a failing comparison prints each entry as "title / detail".
void PrintTo(const Logged& logged, std::ostream* out) {
  *out << logged.title << " / " << logged.detail;
}

class ServiceChanges : public testing::Test {
 protected:
  // Fresh stand-ins: what the next calls find on the machine.
  test::Standin& host(bool admin, std::string active = "active",
                      std::string file_state = "enabled") {
    manager.reset();
    auto started = test::StandinSystemd::start(machine(std::move(active), std::move(file_state)));
    EXPECT_TRUE(started) << started.error();
    if (started) manager = std::move(*started);
    standin.reset();
    standin.emplace();
    administrator.reset();
    administrator.emplace(admin);
    return *standin;
  }

  // The manager's calls after its listing.
  Calls changes() const {
    Calls calls = manager->calls();
    // The prefix is removed only when the calls start with exactly the listing. Otherwise they are
    // returned whole, so a missing or different listing shows up in the comparison.
    if (calls.size() >= kListingCalls.size() &&
        std::equal(kListingCalls.begin(), kListingCalls.end(), calls.begin())) {
      calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(kListingCalls.size()));
    }
    return calls;
  }

  std::string store_text() const { return test::read_file(root / "TALVO" / "services.json"); }

  std::vector<Logged> history() const {
    std::vector<Logged> logged;
    for (const HistoryEvent& event : history_load()) logged.push_back({event.title, event.detail});
    return logged;
  }

  bool temp_is_empty() const {
    // Each leftover entry is reported as its own failure before the emptiness check is returned.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      ADD_FAILURE() << "left in the temporary folder: " << entry.path();
    }
    return fs::is_empty(temp.path());
  }

  test::TempFolder root;
  test::TempFolder temp;
  // The store and history are read from under root, through LOCALAPPDATA, and temporary files go
  // to the separate temp folder, through TEMP.
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment temp_variable{"TEMP", temp.path().string()};
  // The stand-ins' own folders are made beside the data, not in TEMP.
  test::ScopedEnvironment test_folders{"TMPDIR", root.path().string()};
  // The stand-in manager is on this case's session bus.
  test::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address()};
  std::unique_ptr<test::StandinSystemd> manager;
  std::optional<test::Standin> standin;
  std::optional<test::ScopedAdminAnswer> administrator;
};

TEST_F(ServiceChanges, AnAdministratorStopsStopsAgainAndRestoresTheFirstMode) {
  host(true, "active", "enabled");
  // The name is matched without regard to ASCII case. The store key uses the listed spelling, and
  // the saved mode is Auto because the unit file was enabled.
  EXPECT_EQ(test::describe(change_service("CUPS.service", true)), "ok:" + std::string(kStopped));
  EXPECT_EQ(store_text(), "{\n  \"cups.service\": \"Auto\"\n}");
  EXPECT_EQ(changes(), kStop);

  // Another tool started it again; the listing now says Disabled.
  host(true, "active", "disabled");
  // The store still says Auto: a second stop keeps the first saved mode rather than recording the
  // current Disabled state.
  EXPECT_EQ(test::describe(change_service("cups.service", true)), "ok:" + std::string(kStopped));
  EXPECT_EQ(store_text(), "{\n  \"cups.service\": \"Auto\"\n}");
  EXPECT_EQ(changes(), (Calls{"DisableUnitFiles cups.service", "StopUnit cups.service replace"}));

  host(true, "inactive", "disabled");
  // The saved Auto leads to enable, reload and start, and the entry is then removed from the
  // store, which leaves "{}".
  EXPECT_EQ(test::describe(change_service("cups.SERVICE", false)), "ok:« CUPS » est réactivé.");
  EXPECT_EQ(changes(),
            (Calls{"EnableUnitFiles cups.service", "Reload", "StartUnit cups.service replace"}));
  EXPECT_EQ(store_text(), "{}");
  // History is read newest first: the restore, then the two stops.
  EXPECT_EQ(history(), (std::vector<Logged>{
                           {"Service réactivé", "CUPS remis dans son état d'origine."},
                           {"Service arrêté", "CUPS arrêté et désactivé au démarrage."},
                           {"Service arrêté", "CUPS arrêté et désactivé au démarrage."},
                       }));
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ServiceChanges, ARestoreWithoutSavedModeSetsManualWithoutStarting) {
  host(true);
  // With no saved mode, this static unit gets no manager call at all, yet the restore is reported
  // as done.
  EXPECT_EQ(test::describe(change_service("ACME sync.service", false)),
            "ok:« Synchronisation Acme » est réactivé.");
  EXPECT_EQ(changes(), Calls{});
  EXPECT_EQ(store_text(), "{}");
}

TEST_F(ServiceChanges, AGrantedElevationRunsTheWorkerWithFiveArguments) {
  host(false).answer("pkexec", {.run_arguments = true});
  EXPECT_EQ(test::describe(change_service("cups.service", true)), "ok:" + std::string(kStopped));

  const auto elevations = standin->calls("pkexec");
  ASSERT_EQ(elevations.size(), 1u);
  // Six elements: the program path followed by the five worker arguments.
  ASSERT_EQ(elevations[0].size(), 6u);
  const fs::path result(elevations[0][2]);
  EXPECT_EQ(result.filename(), "talvo-svc-" + std::to_string(platform::own_process_id()) + ".json");
  // The result file sits in its own folder inside TEMP, and that folder is removed afterwards, as
  // temp_is_empty checks.
  EXPECT_EQ(result.parent_path().parent_path(), temp.path());
  // The saved mode "Auto" reaches the worker as its label "Automatic".
  EXPECT_EQ(elevations[0],
            (std::vector<std::string>{platform::executable_path()->native(), "--svc-action",
                                      result.native(), "stop", "cups.service", "Automatic"}));
  // The worker made the change with the manager.
  EXPECT_EQ(changes(), kStop);

  // The store and history come out as on the direct path, with a single history event.
  EXPECT_EQ(store_text(), "{\n  \"cups.service\": \"Auto\"\n}");
  EXPECT_EQ(history().size(), 1u);
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ServiceChanges, ANameWithABlankReachesTheWorkerAsOneArgument) {
  // A saved Auto mode makes the restore enable and start the unit. The calls show that the name
  // with its blank reached the manager whole.
  root.write("TALVO/services.json", R"({"acme sync.service":"Auto"})");
  host(false).answer("pkexec", {.run_arguments = true});
  EXPECT_EQ(test::describe(change_service("acme sync.service", false)),
            "ok:« Synchronisation Acme » est réactivé.");
  EXPECT_EQ(changes(),
            (Calls{"EnableUnitFiles acme sync.service", "StartUnit acme sync.service replace"}));
  EXPECT_EQ(store_text(), "{}");
}

TEST_F(ServiceChanges, ARefusedElevationChangesNothing) {
  const struct {
    int exit_code;
    std::string cause;
  } refusals[] = {
      {126, " Cause : la demande d’autorisation a été refusée."},
      {127,
       " Cause : l’authentification a échoué ou ce compte n’a pas le droit d’administrer ce "
       "système (pkexec : Error executing command as another user: Not authorized)."},
  };
  for (const auto& refusal : refusals) {
    host(false).answer("pkexec", {.stderr_bytes = "Error executing command as another user: Not "
                                                  "authorized\n",
                                  .exit_code = refusal.exit_code});
    EXPECT_EQ(test::describe(change_service("cups.service", true)),
              "failed:" + std::string(kRefused) + refusal.cause);
    EXPECT_EQ(changes(), Calls{});
    // The former mode written before elevation is taken back after the refusal, so the store ends
    // empty.
    EXPECT_TRUE(load_stopped_services().empty());
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(temp_is_empty());
  }
}

TEST_F(ServiceChanges, WithoutPkexecTheRefusalSaysWhy) {
  host(false);
  // Only the stand-ins, and no pkexec among them.
  const test::ScopedEnvironment path("PATH", standin->program_folder().string());
  const test::ScopedSystemProgramFolders system_folders({standin->program_folder()});
  fs::remove(standin->program_folder() / "pkexec");
  EXPECT_EQ(test::describe(change_service("cups.service", true)),
            "failed:" + std::string(kRefused) +
                " Cause : pkexec est introuvable, les droits administrateur ne peuvent pas être "
                "demandés sur ce système.");
  EXPECT_EQ(changes(), Calls{});
  EXPECT_TRUE(load_stopped_services().empty());
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ServiceChanges, AFailedStopKeepsTheFormerModeForTheRestore) {
  host(true);
  // The stop fails only after DisableUnitFiles has succeeded.
  manager->fail("StopUnit", 1, "org.freedesktop.DBus.Error.AccessDenied",
                "Accès refusé au service.");
  EXPECT_EQ(
      test::describe(change_service("cups.service", true)),
      "failed:« CUPS » n'a pas pu être modifié : systemd a refusé : Accès refusé au service.");
  // The saved Auto stays, so the later restore can still bring back the first mode.
  EXPECT_EQ(store_text(), "{\n  \"cups.service\": \"Auto\"\n}");
  EXPECT_TRUE(history().empty());

  // Its unit file was already disabled when the stop failed.
  host(true, "active", "disabled");
  EXPECT_EQ(test::describe(change_service("cups.service", false)), "ok:« CUPS » est réactivé.");
  EXPECT_EQ(changes(),
            (Calls{"EnableUnitFiles cups.service", "Reload", "StartUnit cups.service replace"}));
}

// Stopped without its former mode on record, a service could not be given it back.
TEST_F(ServiceChanges, AStopWhoseFormerModeCannotBeSavedStopsNothing) {
  host(true);
  {
    // ScopedWriteFailure makes the store's replace step fail with ENOSPC, which is error 28 on
    // Linux, as checked below.
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    const auto changed = change_service("cups.service", true);
    ASSERT_FALSE(changed);
    EXPECT_TRUE(
        changed.error().starts_with("« CUPS » n'a pas pu être modifié : son mode de "
                                    "démarrage n'a pas pu être enregistré : "))
        << changed.error();
    EXPECT_NE(changed.error().find("(os error 28)"), std::string::npos) << changed.error();
  }
  // The store is written before the manager is touched, so a failed write means no manager call is
  // made.
  EXPECT_EQ(changes(), Calls{});
  EXPECT_FALSE(fs::exists(root / "TALVO" / "services.json"));
  EXPECT_TRUE(history().empty());
}

// The change stands; the list it could not follow is said after its outcome.
TEST_F(ServiceChanges, AStoreThatCannotFollowTheChangeIsSaidAfterItsOutcome) {
  constexpr std::string_view kUnsaved =
      " La liste des services arrêtés par TALVO n’a pas pu être mise à jour : ";
  host(false).answer("pkexec", {.exit_code = 126});
  {
    // The former mode is saved; taking it back after the refusal is not.
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC, 1);
    const auto refused = change_service("cups.service", true);
    ASSERT_FALSE(refused);
    // The refusal is reported first, and the failure to update the list is appended after it.
    EXPECT_TRUE(refused.error().starts_with(std::string(kRefused) +
                                            " Cause : la demande d’autorisation a été refusée." +
                                            std::string(kUnsaved)))
        << refused.error();
    EXPECT_NE(refused.error().find("(os error 28)"), std::string::npos) << refused.error();
  }
  // Taking the entry back failed, so the store still holds the one saved mode.
  EXPECT_EQ(load_stopped_services().size(), 1u);

  host(true, "inactive", "disabled");
  {
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    // The restore itself succeeds as an administrator; only the removal from the store cannot be
    // written.
    const auto restored = change_service("cups.service", false);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_TRUE(restored->starts_with("« CUPS » est réactivé." + std::string(kUnsaved)))
        << *restored;
    EXPECT_NE(restored->find("(os error 28)"), std::string::npos) << *restored;
  }
  EXPECT_EQ(changes(),
            (Calls{"EnableUnitFiles cups.service", "Reload", "StartUnit cups.service replace"}));
  // The entry remains, because its removal could not be saved.
  EXPECT_EQ(load_stopped_services().size(), 1u);
}

TEST_F(ServiceChanges, AFailedRestoreLeavesTheStoreAsItWas) {
  root.write("TALVO/services.json", R"({"cups.service":"Auto"})");
  host(true, "inactive", "disabled");
  // The restore fails at its first manager call.
  manager->fail("EnableUnitFiles", 1, "org.freedesktop.DBus.Error.AccessDenied", "Accès refusé");
  EXPECT_EQ(test::describe(change_service("cups.service", false)),
            "failed:« CUPS » n'a pas pu être modifié : systemd a refusé : Accès refusé");
  // The store file is left byte for byte as written, still in compact form, so it was never
  // rewritten.
  EXPECT_EQ(store_text(), R"({"cups.service":"Auto"})");
  EXPECT_TRUE(history().empty());
}

TEST_F(ServiceChanges, TheWorkersFailureReachesTheMessage) {
  host(false).answer("pkexec", {.run_arguments = true});
  // On the worker path, the manager's error text is carried back into the caller's message.
  manager->fail("DisableUnitFiles", 1, "org.freedesktop.systemd1.NoSuchUnit",
                "Unit file cups.service does not exist.");
  EXPECT_EQ(test::describe(change_service("cups.service", true)),
            "failed:« CUPS » n'a pas pu être modifié : systemd a refusé : Unit file cups.service "
            "does not exist.");
  // The worker's result folder is cleaned up on failure too.
  EXPECT_TRUE(temp_is_empty());
}

struct RefusedCase {
  std::string name;
  std::string service;
  std::string message;
};

class RefusedChanges : public ServiceChanges, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedChanges, MakeNoChange) {
  host(true);
  EXPECT_EQ(test::describe(change_service(GetParam().service, true)),
            "failed:" + GetParam().message);
  // Each refusal happens before any manager call and before the store is created.
  EXPECT_EQ(changes(), Calls{});
  EXPECT_FALSE(fs::exists(root / "TALVO" / "services.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedChanges,
    testing::Values(RefusedCase{"Quote", "cu'ps.service", "Nom de service invalide."},
                    RefusedCase{"Empty", "", "Nom de service invalide."},
                    RefusedCase{"OwnService", "talvo-guard.service",
                                "Ce service ne peut pas être modifié par TALVO."},
                    RefusedCase{"Unknown", "saned.service",
                                "Ce service ne peut pas être modifié par TALVO."}),
    test::CaseName());

TEST_F(ServiceChanges, NothingCanBeChangedWithoutTheServiceManager) {
  host(true);
  manager.reset();  // nobody owns systemd's name on the bus any more
  const auto changed = change_service("cups.service", true);
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().starts_with(
      "Lecture des services impossible : systemd ne fonctionne pas sur ce système"))
      << changed.error();
  EXPECT_FALSE(fs::exists(root / "TALVO" / "services.json"));
}

struct LabelCase {
  std::string name;
  std::string start_mode;
  std::string label;
};

class StartModeLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(StartModeLabels, NameTheStartType) {
  // ASCII letters in any case map Auto or Automatic to "Automatic" and Disabled to "Disabled". Any
  // other input, including empty or non-ASCII text, maps to "Manual".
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

TEST(FirstErrorLine, TakesTheFirstLineWithText) {
  // Blank lines are skipped and surrounding blanks and carriage returns are trimmed. All-blank
  // input gives an empty string.
  EXPECT_EQ(first_error_line("\r\n  \r\n  Accès refusé \r\nLigne 2\r\n"), "Accès refusé");
  EXPECT_EQ(first_error_line("un\ndeux"), "un");
  EXPECT_EQ(first_error_line(" \t\n\r\n "), "");
  EXPECT_EQ(first_error_line("seule"), "seule");
}

TEST(ServiceWorkerArguments, AreOneElementEachAsTheyStand) {
  // The bool picks "stop" or "start", and the start mode is passed through start_mode_label.
  EXPECT_EQ(service_worker_arguments("/tmp/talvo-svc-4242.json", "cups.service", true, "Auto"),
            (std::vector<std::string>{"--svc-action", "/tmp/talvo-svc-4242.json", "stop",
                                      "cups.service", "Automatic"}));
  // Quotes and blanks in the path and the name are passed through unchanged, with no shell quoting
  // added.
  EXPECT_EQ(service_worker_arguments("/tmp/l'x \"y\"/r.json", "Acme Sync", false, "Disabled"),
            (std::vector<std::string>{"--svc-action", "/tmp/l'x \"y\"/r.json", "start", "Acme Sync",
                                      "Disabled"}));
}

}  // namespace
}  // namespace talvo
