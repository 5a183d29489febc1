// What the cleaner must never take, whatever path leads to it: the program's
// data folder through a bind mount, and, for the elevated worker, a folder
// of a user other than the one who asked.

#include <sys/mount.h>
#include <unistd.h>

#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "cleaner/deep_clean.h"
#include "cleaner/folder_cleaning.h"
#include "cleaner/temp_files.h"
#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/environment.h"
#include "kit/mount_namespace.h"
#include "kit/test_user.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "quarantine/quarantine_store.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

bool run_quietly(const std::string& program, const std::vector<std::string>& arguments) {
  const auto ran = platform::run_process(program, arguments);
  return ran && ran->exit_code == 0;
}

// A bind mount seen in this test's own mount namespace only.
class BindMount {
 public:
  BindMount(const fs::path& from, const fs::path& to) : to_(to) {
    fs::create_directories(to);
    mounted_ = run_quietly("mount", {"--bind", from.string(), to.string()});
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  ~BindMount() {
    if (mounted_) run_quietly("umount", {to_.string()});
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path to_;
  bool mounted_ = false;
};

struct AliasCase {
  std::string name;
  std::string temp;   // TEMP, relative to the test folder
  std::string alias;  // where the data folder is mounted again
};

void PrintTo(const AliasCase& c, std::ostream* out) {
  *out << c.name;
}

class DataFolderAlias : public test::CleanerTest, public testing::WithParamInterface<AliasCase> {};

TEST_P(DataFolderAlias, TheQuarantineRestoresAfterEveryClean) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "a bind mount needs root";
  const fs::path threat = root.write("found/threat.bin", "quarantined content");
  const auto entry = quarantine_add(threat, "Test.Threat", "high");
  ASSERT_TRUE(entry) << entry.error();
  root.write("temp/junk.tmp", "junk");
  const BindMount alias(data_folder(), at(GetParam().alias));
  ASSERT_TRUE(alias.mounted());
  const test::ScopedEnvironment temp("TEMP", at(GetParam().temp).string());

  const CleanReport report = clean_folders(false).value();
  (void)clean_temp_files().value();

  if (GetParam().temp != "temp") {
    EXPECT_EQ(report.folders, std::vector<std::string>{}) << "the program's own folder";
  }
  const auto restored = quarantine_restore_entry(entry->id);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(test::read_file(threat), "quarantined content");
}

INSTANTIATE_TEST_SUITE_P(Places, DataFolderAlias,
                         testing::Values(AliasCase{"TempIsTheAlias", "alias", "alias"},
                                         AliasCase{"TempHoldsTheAlias", "temp", "temp/inner"},
                                         AliasCase{"TempLiesInTheAlias", "alias/quarantine",
                                                   "alias"}),
                         test::CaseName());

// The elevated worker run as pkexec runs it for user 1000.
struct RequesterCase {
  std::string name;
  int folder_owner;
  bool cleaned;
};

void PrintTo(const RequesterCase& c, std::ostream* out) {
  *out << c.name;
}

// The table's owner that stands for the requester, whose id is the test's own.
constexpr int kTheRequester = -1;

class RequesterWorker : public test::CleanerTest {
 protected:
  fs::path result_path() const {
    const fs::path folder = at("result/talvo-worker-Ab12Cd");
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(::chown(folder.c_str(), requester, requester), 0);
    return folder / "talvo-clean-1.json";
  }

  // The requester: this test's own user.
  const std::uint32_t requester = test::test_user();
  test::ScopedEnvironment requester_{"PKEXEC_UID", std::to_string(requester)};
  test::ScopedEnvironment temp_{"TEMP", std::nullopt};
  test::ScopedEnvironment tmp_{"TMP", at("tmp").string()};
};

class WorkerForRequester : public RequesterWorker,
                           public testing::WithParamInterface<RequesterCase> {};

TEST_P(WorkerForRequester, CleansAUserRowOnlyWhenItIsTheRequestersFolder) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "the worker's side needs root";
  const fs::path theirs = root.write("tmp/requesters.tmp", "the requester's junk");
  const fs::path roots = root.write("tmp/roots.tmp", "root's file");
  ASSERT_EQ(::chown(theirs.c_str(), requester, requester), 0);
  const std::uint32_t owner = GetParam().folder_owner == kTheRequester
                                  ? requester
                                  : static_cast<std::uint32_t>(GetParam().folder_owner);
  ASSERT_EQ(::chown(at("tmp").c_str(), owner, owner), 0);
  const fs::path result = result_path();

  EXPECT_EQ(elevated_clean_worker(result.string()), 0);

  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(fs::exists(roots)) << "never another user's file";
  EXPECT_EQ(fs::exists(theirs), !GetParam().cleaned);
  EXPECT_EQ(report->folders, GetParam().cleaned ? std::vector<std::string>{at("tmp").string()}
                                                : std::vector<std::string>{});
  EXPECT_EQ(report->files_deleted, GetParam().cleaned ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Owners, WorkerForRequester,
                         testing::Values(RequesterCase{"TheRequestersFolder", kTheRequester, true},
                                         RequesterCase{"AnotherUsersFolder", 4242, false},
                                         RequesterCase{"RootsFolder", 0, false}),
                         test::CaseName());

// Where the requester's folder variables put the data folder, for the
// worker run as pkexec runs it: a link of the user's to a folder of root's,
// or the user's own folder. Nothing is made there, and the clean is done.
struct DataFolderCase {
  std::string name;
  std::string variable;  // LOCALAPPDATA or XDG_DATA_HOME; the other is unset
  bool link_to_roots_folder;
};

void PrintTo(const DataFolderCase& c, std::ostream* out) {
  *out << c.name;
}

class WorkerDataFolder : public RequesterWorker,
                         public testing::WithParamInterface<DataFolderCase> {
 protected:
  // The requester's data root, as the variable names it.
  fs::path data_root() {
    if (!GetParam().link_to_roots_folder) {
      const fs::path own = at("own-data");
      fs::create_directories(own / "TALVO");
      EXPECT_EQ(::chown(own.c_str(), requester, requester), 0);
      EXPECT_EQ(::chown((own / "TALVO").c_str(), requester, requester), 0);
      return own;
    }
    fs::create_directories(roots_folder());
    fs::create_directory_symlink(roots_folder(), at("link"));
    EXPECT_EQ(::lchown(at("link").c_str(), requester, requester), 0);
    return at("link");
  }
  fs::path roots_folder() const { return outside / "roots"; }
};

TEST_P(WorkerDataFolder, MakesNothingThereAndStillCleans) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "the worker's side needs root";
  const fs::path junk = root.write("tmp/requesters.tmp", "the requester's junk");
  ASSERT_EQ(::chown(junk.c_str(), requester, requester), 0);
  ASSERT_EQ(::chown(at("tmp").c_str(), requester, requester), 0);
  const fs::path data = data_root();
  const bool local = GetParam().variable == "LOCALAPPDATA";
  const test::ScopedEnvironment local_app_data("LOCALAPPDATA",
                                               local ? std::optional(data.string()) : std::nullopt);
  const test::ScopedEnvironment xdg_data("XDG_DATA_HOME",
                                         local ? std::nullopt : std::optional(data.string()));
  const fs::path result = result_path();

  EXPECT_EQ(elevated_clean_worker(result.string()), 0);

  if (GetParam().link_to_roots_folder) {
    EXPECT_TRUE(fs::is_empty(roots_folder())) << "made through the user's link";
  } else {
    EXPECT_EQ(test::entries_below(data), std::set<std::string>{"TALVO"});
  }
  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->folders, std::vector<std::string>{at("tmp").string()});
  EXPECT_FALSE(fs::exists(junk));
}

INSTANTIATE_TEST_SUITE_P(
    Places, WorkerDataFolder,
    testing::Values(DataFolderCase{"LocalAppDataLinksToRootsFolder", "LOCALAPPDATA", true},
                    DataFolderCase{"XdgDataHomeLinksToRootsFolder", "XDG_DATA_HOME", true},
                    DataFolderCase{"TheRequestersOwnFolder", "LOCALAPPDATA", false}),
    test::CaseName());

// The requester's exclusions are read from their own settings.json, which
// the worker opens without links, and keep what they name.
TEST_F(RequesterWorker, KeepsWhatTheRequestersSettingsExclude) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "the worker's side needs root";
  const fs::path kept = root.write("tmp/kept/junk.tmp", "excluded");
  const fs::path gone = root.write("tmp/junk.tmp", "not excluded");
  for (const fs::path& path : {kept, kept.parent_path(), gone, at("tmp")}) {
    ASSERT_EQ(::chown(path.c_str(), requester, requester), 0);
  }
  const fs::path settings =
      root.write("requester/TALVO/settings.json",
                 R"({"exclusions": [")" + kept.parent_path().string() + R"("]})");
  for (const fs::path& path : {settings, settings.parent_path(), at("requester")}) {
    ASSERT_EQ(::chown(path.c_str(), requester, requester), 0);
  }
  const test::ScopedEnvironment local_app_data("LOCALAPPDATA", at("requester").string());
  const fs::path result = result_path();

  EXPECT_EQ(elevated_clean_worker(result.string()), 0);

  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
}

// The requester's home behind a link, as /home on a second disk or a
// dot-file manager puts it: /home is laid over by a tmpfs in this test's
// mount namespace and holds the requester's home as a link to their folder
// elsewhere. The worker takes the requester's exclusions past a link of
// root's or the requester's own; where their data folder cannot be reached
// so, or its settings cannot be read, it cleans none of the requester's
// folders and says why, and the system rows go on.
struct HomeCase {
  std::string name;
  int link_owner;  // kTheRequester, root or a third user
  int disk_owner;  // the folder that holds the requester's home
  std::string settings;
  std::string refusal;  // after the data folder's path; empty: the requester's rows are cleaned
};

void PrintTo(const HomeCase& c, std::ostream* out) {
  *out << c.name;
}

// Owns links and folders only; no process runs as this user.
constexpr int kThirdUser = 5350;
constexpr std::string_view kHome = "/home/talvo-requester";

class RequesterHome : public RequesterWorker, public testing::WithParamInterface<HomeCase> {
 protected:
  void SetUp() override {
    if (platform::own_user_id() != 0) GTEST_SKIP() << "the worker's side needs root";
    if (!test::in_private_mount_namespace()) GTEST_SKIP() << "needs a mount namespace of its own";
    ASSERT_EQ(::mount("tmpfs", "/home", "tmpfs", 0, "size=64k,mode=0755"), 0);
    home_covered_ = true;
  }
  void TearDown() override {
    if (home_covered_) ::umount2("/home", MNT_DETACH);
  }

  std::uint32_t owner(int table_owner) const {
    return table_owner == kTheRequester ? requester : static_cast<std::uint32_t>(table_owner);
  }

  void own(const fs::path& path, std::uint32_t user) const {
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
  }

  test::ScopedEnvironment home_{"HOME", std::string(kHome)};
  test::ScopedEnvironment local_app_data_{"LOCALAPPDATA", std::nullopt};
  test::ScopedEnvironment data_home_{"XDG_DATA_HOME", std::nullopt};

 private:
  bool home_covered_ = false;
};

TEST_P(RequesterHome, KeepsTheExclusionsOrCleansNoneOfTheRequestersFolders) {
  be_administrator();
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path kept = root.write("tmp/kept.tmp", "excluded");
  const fs::path junk = root.write("tmp/junk.tmp", "not excluded");
  const fs::path system_junk = root.write("host/var/tmp/system.tmp", "a system row's");
  for (const fs::path& path : {kept, junk, at("tmp")}) own(path, requester);
  const fs::path home = at("disk/requester");
  const fs::path settings =
      root.write("disk/requester/.local/share/TALVO/settings.json",
                 GetParam().settings.empty() ? R"({"exclusions": [")" + kept.string() + R"("]})"
                                             : GetParam().settings);
  for (fs::path path = settings; path != at("disk"); path = path.parent_path()) {
    own(path, requester);
  }
  own(at("disk"), owner(GetParam().disk_owner));
  fs::create_directory_symlink(home, kHome);
  own(kHome, owner(GetParam().link_owner));
  const fs::path result = result_path();

  EXPECT_EQ(elevated_clean_worker(result.string()), 0);

  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(fs::exists(system_junk)) << "the system rows go on";
  EXPECT_TRUE(fs::exists(kept));
  if (GetParam().refusal.empty()) {
    EXPECT_EQ(report->user_folders_refusal, "");
    EXPECT_FALSE(fs::exists(junk));
    EXPECT_EQ(report->folders,
              (std::vector<std::string>{at("tmp").string(), at("host/var/tmp").string()}));
  } else {
    EXPECT_EQ(report->user_folders_refusal, GetParam().refusal);
    EXPECT_TRUE(fs::exists(junk));
    EXPECT_EQ(report->folders, std::vector<std::string>{at("host/var/tmp").string()});
  }
}

const std::string kDataFolder = std::string(kHome) + "/.local/share/TALVO";

INSTANTIATE_TEST_SUITE_P(
    Links, RequesterHome,
    testing::Values(HomeCase{"BehindALinkOfRoots", 0, 0, "", ""},
                    HomeCase{"BehindALinkOfTheRequesters", kTheRequester, 0, "", ""},
                    HomeCase{"BehindALinkOfAThirdUsers", kThirdUser, 0, "",
                             "le dossier de données " + kDataFolder +
                                 " est derrière un lien d’un autre utilisateur"},
                    HomeCase{"InAThirdUsersFolder", 0, kThirdUser, "",
                             "le dossier de données " + kDataFolder +
                                 " est dans un dossier d’un autre utilisateur"},
                    HomeCase{"WithSettingsThatDoNotDecode", 0, 0, "{\"exclusions\": [",
                             "vos réglages (settings.json) sont illisibles"}),
    test::CaseName());

}  // namespace
}  // namespace talvo
