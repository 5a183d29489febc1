// A data folder or quarantine folder that others may enter is narrowed to the
// user; one that belongs to another user is not used at all.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/test_user.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "store/data_folder.h"
#include "store/history.h"
#include "store/settings.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Keeps only the nine read, write and execute bits, so a result of exactly owner_all means mode
// 0700 with nothing set for group or others.
fs::perms mode_of(const fs::path& folder) {
  return fs::status(folder).permissions() & fs::perms::all;
}

// True only when the program could be started and then exited with status 0; a failure to start
// and a non-zero exit both give false.
bool run_quietly(const std::string& program, const std::vector<std::string>& arguments) {
  const auto ran = platform::run_process(program, arguments);
  return ran && ran->exit_code == 0;
}

// Sets owner and group to the same numeric id. A failed assertion here ends only this helper, so
// the calling test records the failure and goes on.
void give_to(const fs::path& path, const std::string& uid) {
  ASSERT_TRUE(run_quietly("chown", {uid + ":" + uid, path.string()})) << path;
}

class DataFolderPrivacy : public test::DataFolderTest {
 protected:
  // Each test starts with the data folder, its quarantine folder and a history file holding an
  // empty list, whose bytes later checks compare.
  void SetUp() override {
    fs::create_directories(folder() / "quarantine");
    write("history.json", "[]");
  }
  // Each case may refuse a folder for the process; the next begins anew.
  void TearDown() override { (void)check_data_folders(); }

  // The writer under another user's id, which root can give it here.
  std::string writer_as(const std::string& uid) {
    if (platform::own_user_id() != 0) return "not root";
    // The writer must reach the folders as that user.
    fs::permissions(folder().parent_path(), fs::perms::owner_all | fs::perms::group_exec |
                                                fs::perms::others_exec | fs::perms::group_read |
                                                fs::perms::others_read);
    // setpriv sets the user and group ids and drops supplementary groups before running the writer
    // with check-folders; standard output and error are joined so the tests can search both.
    const auto ran =
        platform::run_process("setpriv", {"--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                                          TALVO_STORE_WRITER_PATH, "check-folders"});
    if (!ran) return "setpriv: " + ran.error();
    return ran->standard_output + ran->standard_error;
  }
};

// Data folder at 0777 and quarantine at 0770: both must end at 0700, with one note each, the data
// folder's first, no refusal, and settings still saved.
TEST_F(DataFolderPrivacy, FoldersOpenToOthersAreNarrowedToTheUser) {
  fs::permissions(folder(), fs::perms::all);
  fs::permissions(folder() / "quarantine", fs::perms::owner_all | fs::perms::group_all);

  const DataFolderCheck check = check_data_folders();

  EXPECT_EQ(mode_of(folder()), fs::perms::owner_all);
  EXPECT_EQ(mode_of(folder() / "quarantine"), fs::perms::owner_all);
  ASSERT_EQ(check.notes.size(), 2u);
  EXPECT_EQ(check.notes[0], "Le dossier de données " + folder().string() +
                                " était ouvert aux autres (droits 0777) : ramené à 0700.");
  EXPECT_NE(check.notes[1].find("(droits 0770)"), std::string::npos) << check.notes[1];
  EXPECT_TRUE(check.refusals.empty());
  EXPECT_TRUE(settings_save(settings_default()));
}

// A folder owned by uid 1234 holding planted settings: the check refuses it once, the planted
// exclusions are not loaded, saving returns the same refusal text, and the history and the
// folder's names stay as they were.
TEST_F(DataFolderPrivacy, AnotherUsersDataFolderIsNeitherReadNorWritten) {
  write("settings.json", R"({"exclusions":["/planted"]})");
  give_to(folder(), "1234");
  const auto before = names();

  const DataFolderCheck check = check_data_folders();

  const std::string refusal =
      "Le dossier de données " + folder().string() +
      " appartient à un autre utilisateur (uid 1234) : TALVO ne l’utilise pas.";
  EXPECT_EQ(check.refusals, std::vector<std::string>{refusal});
  EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{}) << "its settings are not read";
  EXPECT_EQ(settings_save(settings_default()), std::unexpected(refusal));
  history_log_action("essai", "");
  // quarantine_dir still returns the usual path although the folder was refused.
  EXPECT_EQ(quarantine_dir(), folder() / "quarantine");
  EXPECT_EQ(names(), before) << "nothing was written in it";
  EXPECT_EQ(test::read_file(file("history.json")), "[]");
}

// data_subfolder creates its folder at 0700 while the data folder is accepted, and after a refusal
// returns that refusal and creates nothing.
TEST_F(DataFolderPrivacy, AWorkFolderIsMadePrivateOrNotAtAll) {
  EXPECT_EQ(data_subfolder("sandbox"), folder() / "sandbox");
  EXPECT_EQ(mode_of(folder() / "sandbox"), fs::perms::owner_all);

  give_to(folder(), "1234");
  const DataFolderCheck check = check_data_folders();
  ASSERT_EQ(check.refusals.size(), 1u);
  EXPECT_EQ(data_subfolder("webview"), std::unexpected(check.refusals[0]));
  EXPECT_FALSE(fs::exists(folder() / "webview"));
}

// Only the quarantine folder belongs to uid 1234, so paths under it are refused while the settings
// file in the data folder is still used.
TEST_F(DataFolderPrivacy, AnotherUsersQuarantineFolderIsRefusedAlone) {
  give_to(folder() / "quarantine", "1234");
  const DataFolderCheck check = check_data_folders();
  ASSERT_EQ(check.refusals.size(), 1u);
  EXPECT_TRUE(check.refusals[0].starts_with("Le dossier de quarantaine")) << check.refusals[0];
  EXPECT_TRUE(refused_store_path(quarantine_dir() / "index.json"));
  EXPECT_FALSE(refused_store_path(settings_path()));
  EXPECT_TRUE(settings_save(settings_default()));
}

// The writer runs as the test user, who owns both folders, with the data folder at 0777; it is
// expected to print the narrowing note, save settings, and leave the folder at 0700.
TEST_F(DataFolderPrivacy, AProcessOfAnotherUserNarrowsItsOwnOpenFolder) {
  fs::permissions(folder(), fs::perms::all);
  const std::string user = std::to_string(test::test_user());
  give_to(folder(), user);
  give_to(folder() / "quarantine", user);
  const std::string output = writer_as(user);
  if (output == "not root") GTEST_SKIP() << "only root can start a process under another id";

  EXPECT_NE(output.find("note: Le dossier de données " + folder().string() +
                        " était ouvert aux autres (droits 0777) : ramené à 0700."),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("settings: ok"), std::string::npos) << output;
  EXPECT_EQ(mode_of(folder()), fs::perms::owner_all);
}

// The folders stay root's at 0755, so a writer running as the test user must report uid 0 both as
// the check's refusal and as the settings error, and change nothing in the folder.
TEST_F(DataFolderPrivacy, AProcessOfAnotherUserRefusesRootsDataFolder) {
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const auto before = names();
  const std::string output = writer_as(std::to_string(test::test_user()));
  if (output == "not root") GTEST_SKIP() << "only root can start a process under another id";

  const std::string refusal =
      "Le dossier de données " + folder().string() +
      " appartient à un autre utilisateur (uid 0) : TALVO ne l’utilise pas.";
  EXPECT_NE(output.find("refused: " + refusal), std::string::npos) << output;
  EXPECT_NE(output.find("settings: " + refusal), std::string::npos) << output;
  EXPECT_EQ(names(), before);
}

}  // namespace
}  // namespace talvo
