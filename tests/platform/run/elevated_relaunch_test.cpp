/*
 * Tests run_elevated_worker and the helpers that write the worker's result file.
 * run_elevated_worker makes a private request folder under TEMP and starts pkexec, taken from the
 * system folders, with this executable's path and the worker's arguments; it then reads back the
 * result and leaves TEMP empty. This test program plays the elevated worker: the arguments from
 * child() select ElevatedWorkerChild, which writes to the path in TALVO_TEST_WORKER_RESULT.
 * standin_ answers for pkexec, either by running its arguments or by exiting with set words and
 * code, and records each call. refusal_text turns a failed outcome into a message that names its
 * cause.
 */
#include "platform/run/elevated_relaunch.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>

#include <fmt/format.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "platform/run/worker_result_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kResultPathVariable = "TALVO_TEST_WORKER_RESULT";
constexpr std::string_view kRefused = "Autorisation administrateur refusée : rien n'a changé.";

// Played by this test program when the stand-in pkexec "elevates" it.
TEST(ElevatedWorkerChild, WritesItsResult) {
  const char* path = std::getenv(kResultPathVariable);
  // The variable is set only when child()'s callable runs, so in an ordinary run this test does
  // nothing.
  if (path == nullptr) GTEST_SKIP() << "only run as the elevated copy";
  EXPECT_EQ(
      run_worker_into_result(path, "talvo-test-", [] { return std::string(R"({"ok":true})"); }), 0);
}

class ElevatedRelaunch : public testing::Test {
 protected:
  // The arguments ask the elevated copy (this program) to run the test above.
  WorkerArguments child(std::vector<std::string> extra = {}) {
    // run_elevated_worker calls this with the result path to build pkexec's arguments. Setting the
    // variable here lets the relaunched copy inherit it, and extra is captured by value because
    // the callable outlives child().
    return [this, extra](const std::string& result_path) {
      seen_path_ = result_path;
      result_variable_.emplace(kResultPathVariable, result_path);
      std::vector<std::string> arguments{"--gtest_filter=ElevatedWorkerChild.*"};
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      return arguments;
    };
  }

  bool temp_is_empty() const { return fs::is_empty(temp_.path()); }

  test::TempFolder temp_;
  test::Standin standin_;  // made before TEMP points into temp_
  // Declared after temp_, so temp_'s path exists when this is built. The request folder then lands
  // in temp_, where temp_is_empty can see that it was removed.
  test::ScopedEnvironment temp_variable_{"TEMP", temp_.path().string()};
  std::string seen_path_;
  // Empty until child()'s callable runs; emplace replaces any earlier setting.
  std::optional<test::ScopedEnvironment> result_variable_;
};

TEST_F(ElevatedRelaunch, AGrantedElevationGivesTheWorkersResultAndLeavesNothing) {
  standin_.answer("pkexec", {.run_arguments = true});
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, R"({"ok":true})");
  EXPECT_EQ(outcome->failure_reason, "");
  // The result lay in a folder of its own, named as the tool wants.
  const fs::path result(seen_path_);
  // The id in the name belongs to this requesting process, which is where seen_path_ was recorded,
  // not to the worker.
  EXPECT_EQ(result.filename(), "talvo-test-" + std::to_string(own_process_id()) + ".json");
  EXPECT_TRUE(result.parent_path().filename().string().starts_with(kWorkerFolderPrefix));
  EXPECT_EQ(result.parent_path().parent_path(), temp_.path());
  EXPECT_TRUE(temp_is_empty());

  // pkexec gets the absolute path of this executable first, then the worker's arguments, and
  // nothing else.
  EXPECT_EQ(standin_.calls("pkexec"),
            (std::vector<std::vector<std::string>>{
                {executable_path()->native(), "--gtest_filter=ElevatedWorkerChild.*"}}));
}

// Something stands at the result's name already: the worker writes nothing
// there and says why, and the caller says that the result could not be written.
TEST_F(ElevatedRelaunch, AResultTheWorkerCouldNotWriteIsSaidSo) {
  standin_.answer("pkexec", {.run_arguments = true});
  const WorkerArguments arguments = child();
  // A folder made at the result path makes the worker's exclusive create fail with error 17,
  // EEXIST. The launch still counts as succeeded, while result_text stays empty and failure_reason
  // carries the worker's error.
  const auto outcome = run_elevated_worker("talvo-test-", [&](const std::string& result_path) {
    fs::create_directory(result_path);
    return arguments(result_path);
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, std::nullopt);
  EXPECT_EQ(outcome->failure_reason,
            "le programme lancé avec les droits administrateur n’a pas pu écrire son résultat "
            "(Le fichier existe déjà (os error 17))");
}

TEST_F(ElevatedRelaunch, EachArgumentReachesPkexecWholeAndUnquoted) {
  // Spaces, quotes, an apostrophe, an empty string, bytes that are not UTF-8 and shell syntax must
  // each arrive as one unchanged argument.
  const std::vector<std::string> odd = {"a b", "\"quoted\"", "l'été", "", "\xFF\xFE", "%f $HOME"};
  (void)run_elevated_worker("talvo-test-", child(odd));
  const auto calls = standin_.calls("pkexec");
  ASSERT_EQ(calls.size(), 1u);
  // Entries 0 and 1 are the executable path and the gtest filter, so the extra arguments start at
  // 2.
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 2, calls[0].end()), odd);
}

struct PkexecCase {
  std::string name;
  int exit_code;
  std::string standard_error;
  std::string cause;
};

void PrintTo(const PkexecCase& c, std::ostream* out) {
  *out << c.name;
}

class PkexecExit : public ElevatedRelaunch, public testing::WithParamInterface<PkexecCase> {};

// pkexec's exits and words, as pkexec itself writes them.
TEST_P(PkexecExit, GivesNoResultAndItsTrueCause) {
  // Here pkexec only writes the case's error text and exits with its code, so no worker runs.
  standin_.answer("pkexec",
                  {.stderr_bytes = GetParam().standard_error, .exit_code = GetParam().exit_code});
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->launch_succeeded, GetParam().exit_code == 0);
  EXPECT_EQ(outcome->result_text, std::nullopt);
  // refusal_text appends the cause to the given sentence after " Cause : " and ends it with a full
  // stop.
  EXPECT_EQ(refusal_text(kRefused, *outcome),
            fmt::format("{} Cause : {}.", kRefused, GetParam().cause));
  EXPECT_TRUE(temp_is_empty());
}

// Exit 126 with the dismissal words means the request was refused. Exit 127 is read from pkexec's
// words: no agent, no polkit authority or not authorised, each cause quoting pkexec's first line
// without its line feed, while empty text is taken as no agent, with no quote. Any other code is
// the worker's own failure, shown with its code and its error text when there is any. Exit 0 with
// no result file is said to have left nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PkexecExit,
    testing::Values(
        PkexecCase{"DialogDismissed", 126,
                   "Error executing command as another user: Request dismissed\n",
                   "la demande d’autorisation a été refusée"},
        PkexecCase{"NoAgent", 127,
                   "Error executing command as another user: No authentication agent found.\n",
                   "aucun agent d’authentification de polkit n’est disponible dans cette session "
                   "(pkexec : "
                   "Error executing command as another user: No authentication agent found.)"},
        PkexecCase{"NoPolkitAuthority", 127,
                   "Error getting authority: Error initializing authority: Could not connect: "
                   "No such file or directory\n",
                   "l’autorité de polkit est injoignable : pkexec ne peut demander aucune "
                   "autorisation (pkexec : Error getting authority: Error initializing authority: "
                   "Could not connect: "
                   "No such file or directory)"},
        PkexecCase{"NotAuthorised", 127,
                   "Error executing command as another user: Not authorized\n\nThis incident "
                   "has been reported.\n",
                   "l’authentification a échoué ou ce compte n’a pas le droit d’administrer ce "
                   "système (pkexec : Error executing command as another user: Not authorized)"},
        PkexecCase{"SilentNoAuthority", 127, "",
                   "aucun agent d’authentification de polkit n’est disponible dans cette session"},
        PkexecCase{"WorkerFailed", 2, "TALVO Antivirus : emplacement du résultat refusé\n",
                   "le programme lancé avec les droits administrateur a échoué (code de sortie "
                   "2) : TALVO Antivirus : emplacement du résultat refusé"},
        PkexecCase{"WorkerKilled", 137, "",
                   "le programme lancé avec les droits administrateur a échoué (code de sortie "
                   "137)"},
        PkexecCase{"WorkerLeftNothing", 0, "",
                   "le programme lancé avec les droits administrateur n’a laissé aucun "
                   "résultat"}),
    test::CaseName());

TEST_F(ElevatedRelaunch, AMissingPkexecSaysSoAfterTheRefusal) {
  // Only the stand-ins, and no pkexec among them.
  fs::remove(standin_.program_folder() / "pkexec");
  // With pkexec removed and the system folders limited to standin_'s folder, pkexec is nowhere to
  // be found, and the cause says so.
  const test::ScopedSystemProgramFolders system_folders({standin_.program_folder()});
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, std::nullopt);
  EXPECT_EQ(refusal_text(kRefused, *outcome),
            std::string(kRefused) +
                " Cause : pkexec est introuvable, les droits administrateur ne peuvent pas être "
                "demandés sur ce système.");
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ElevatedRelaunch, APkexecFirstOnPathButNotInTheSystemFoldersIsNeverRun) {
  // With no system folders at all, a pkexec on PATH is not enough, so the launch fails before any
  // call.
  const test::ScopedSystemProgramFolders no_system_folders({});
  standin_.answer("pkexec", {.run_arguments = true});
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, std::nullopt);
  EXPECT_TRUE(standin_.calls("pkexec").empty());
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ElevatedRelaunch, ATemporaryFolderThatCannotHoldTheRequestSaysSo) {
  // TEMP names a folder that does not exist, so the request folder cannot be made (error 2,
  // ENOENT). This is an error of the call itself rather than an outcome, and pkexec is never
  // started.
  const test::ScopedEnvironment missing("TEMP", (temp_.path() / "absent").string());
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "Le dossier privé de la demande n’a pas pu être créé : Fichier ou dossier "
            "introuvable (os error 2)");
  EXPECT_TRUE(standin_.calls("pkexec").empty());
}

// The result file `name` in `folder`, held open as a worker holds it.
WorkerResultPlace place_in(const fs::path& folder, std::string name) {
  // The folder is opened read-only as an O_DIRECTORY descriptor, closed on exec, and the result
  // name is taken inside it.
  return {Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), std::move(name)};
}

TEST(WorkerResult, IsCreatedExclusivelyAndNeverThroughALink) {
  const test::TempFolder folder;
  folder.write("target", "keep");
  fs::create_symlink(folder / "target", folder / "result.json");
  // result.json is a symbolic link to target, so a create that followed links or opened an
  // existing file would change target; instead the create fails with EEXIST.
  EXPECT_EQ(write_worker_result_at(place_in(folder.path(), "result.json"), "new"),
            std::unexpected(std::string("Le fichier existe déjà (os error 17)")));
  EXPECT_EQ(test::read_file(folder / "target"), "keep");

  ASSERT_TRUE(write_worker_result_at(place_in(folder.path(), "fresh.json"), "text"));
  EXPECT_EQ(test::read_file(folder / "fresh.json"), "text");
  EXPECT_EQ(fs::status(folder / "fresh.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// The worker runs as root: the requester, another user, must be able to read it.
TEST(WorkerResult, GoesToTheOwnerOfTheRequestsFolder) {
  if (own_user_id() != 0) GTEST_SKIP() << "needs root, as pkexec's worker has";
  const test::TempFolder folder;
  // Others may pass through the outer folder but not list it, so the test user can reach request
  // once it owns it.
  fs::permissions(folder.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directories(folder / "request");
  fs::permissions(folder / "request", fs::perms::owner_all);
  const std::string user = std::to_string(test::test_user());
  ASSERT_TRUE(run_process("chown", {user + ":" + user, (folder / "request").string()}));
  const fs::path result = folder / "request" / "result.json";
  ASSERT_TRUE(
      write_worker_result_at(place_in(folder / "request", "result.json"), R"({"ok":true})"));

  const auto owner = run_process("stat", {"-c", "%u:%g %a", result.string()});
  ASSERT_TRUE(owner) << owner.error();
  // The result passes to the folder's owner and group with mode 600, so root's write does not lock
  // the requester out.
  EXPECT_EQ(owner->standard_output, user + ":" + user + " 600\n");
  // setpriv reads the file as the test user with no extra groups, so ownership alone has to grant
  // the read.
  const auto read = run_process(
      "setpriv", {"--reuid=" + user, "--regid=" + user, "--clear-groups", "cat", result.string()});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->standard_output, R"({"ok":true})");
}

}  // namespace
}  // namespace talvo::platform
