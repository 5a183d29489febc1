// What the scans read on this host: the quick scan's folders, the sandbox
// work folder that no scan reads, and the full scan's mounts, each read once.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "engine/sandbox_folder.h"
#include "engine/scan_driver.h"
#include "engine/scan_engine.h"
#include "engine/scan_roots.h"
#include "engine/scan_threads.h"
#include "kit/environment.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/proc/executable_path.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

void write_at(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

class ScopedRun : public testing::Test {
 protected:
  void SetUp() override {
    history_clear();
    quarantine_clear_all();
    app->add_window("main");
    window = app->window("main");
  }
  void TearDown() override { quarantine_clear_all(); }

  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
  std::shared_ptr<desktop::Window> window;
};

// The data root of the test's environment holds TALVO/sandbox with the copy
// of an analysis under way.
class SandboxFolder : public ScopedRun {
 protected:
  void SetUp() override {
    ScopedRun::SetUp();
    sandbox = sandbox_folder().value();
    copy = sandbox / "0123456789abcdef.copy";
    write_at(copy, test::eicar_text());
    data_root = sandbox.parent_path().parent_path();
  }
  void TearDown() override {
    fs::remove(copy);
    ScopedRun::TearDown();
  }

  fs::path sandbox;
  fs::path copy;
  fs::path data_root;
};

TEST_F(SandboxFolder, NoWalkReadsTheCopyOfAnAnalysisUnderWay) {
  const fs::path other = data_root / "TALVO" / "other" / "threat.txt";
  write_at(other, test::eicar_text());

  const ScanSummary summary = path_scan_job(window, data_root.native());

  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_EQ(summary.results[0].path, other.native());
  EXPECT_EQ(test::read_file(copy), test::eicar_text());
  EXPECT_EQ(quarantine_list().entries.size(), 1u);
}

TEST_F(SandboxFolder, NoUserScanReadsItByAnyName) {
  fs::create_directories(sandbox / "sub");
  write_at(sandbox / "sub" / "more.copy", test::eicar_text());
  test::TempFolder links;
  fs::create_directory_symlink(sandbox, links / "to-sandbox");
  for (const fs::path& target :
       {sandbox, sandbox / "sub", copy, links / "to-sandbox", sandbox / "sub" / ".."}) {
    const ScanSummary summary = path_scan_job(window, target.native());
    EXPECT_EQ(summary.files_scanned, 0u) << target;
    EXPECT_EQ(summary.error, std::nullopt) << target;
  }
  EXPECT_EQ(test::read_file(copy), test::eicar_text());
  EXPECT_TRUE(quarantine_list().entries.empty());
}

TEST_F(SandboxFolder, AQuickScanWhoseTemporaryFolderIsTheDataRootLeavesItAlone) {
  const test::ScopedEnvironment temp{"TEMP", data_root.native()};
  const ScanSummary summary = quick_scan_job(window);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(test::read_file(copy), test::eicar_text());
}

TEST_F(SandboxFolder, TheAnalysisStillReadsItsOwnCopy) {
  const ScanSummary summary = scan_path_silent(copy.native(), kUserScanReadCap);
  EXPECT_EQ(summary.threats_found, 1u);
}

// The user's folders all lie in a temporary folder of the test.
TEST(QuickScanData, TheDataRootCountsOnlyByItsTempFolder) {
  test::TempFolder root;
  const test::ScopedEnvironment temp{"TEMP", std::nullopt};
  const test::ScopedEnvironment tmp{"TMP", (root / "missing").native()};
  const test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").native()};
  const test::ScopedEnvironment home{"HOME", (root / "home").native()};
  const test::ScopedEnvironment shared{"XDG_CONFIG_DIRS", (root / "etc").native()};
  root.write("local/TALVO/sandbox/x.copy", "copy");
  root.write("local/app/data.bin", "data");
  EXPECT_TRUE(quick_scan_targets().empty());
  fs::create_directories(root / "local" / "Temp");
  EXPECT_EQ(quick_scan_targets(), std::vector<std::string>{(root / "local" / "Temp").native()});
}

// Mounts need a private mount namespace: the test runs itself again inside
// one, and the cases of the suite check from there.
constexpr const char* kInsideNamespace = "TALVO_TEST_MOUNT_NAMESPACE";

bool inside_namespace() {
  return std::getenv(kInsideNamespace) != nullptr;
}

int run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string quoted(const fs::path& path) {
  return "'" + path.native() + "'";
}

class Mounts : public ScopedRun {
 protected:
  void TearDown() override {
    for (auto point = mounted.rbegin(); point != mounted.rend(); ++point) {
      (void)run("umount -l " + quoted(*point));
    }
    ScopedRun::TearDown();
  }

  // False (the case is skipped) when this host gives no right to mount.
  // `at` is made a folder unless it exists already (a file to mount over).
  bool mount(const std::string& arguments, const fs::path& at) {
    if (!fs::exists(at)) fs::create_directories(at);
    if (run("mount " + arguments + " " + quoted(at)) != 0) return false;
    mounted.push_back(at);
    return true;
  }

  test::TempFolder tree;
  std::vector<fs::path> mounted;
};

TEST(MountNamespace, RunsTheMountCasesInAPrivateNamespace) {
  if (inside_namespace()) GTEST_SKIP() << "already inside";
  if (run("unshare -m --propagation private true") != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m refused): mount cases not run";
  }
  const std::optional<fs::path> self = platform::executable_path();
  ASSERT_TRUE(self);
  test::TempFolder logs;
  const fs::path log = logs / "run.log";
  const int status =
      std::system((std::string(kInsideNamespace) + "=1 unshare -m --propagation private " +
                   quoted(*self) + " --gtest_filter='Mounts.*' > " + quoted(log) + " 2>&1")
                      .c_str());
  const std::string output = test::read_file(log);
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 3 tests"), std::string::npos) << output;
}

// A disk mounted below another one, a removable mount below that, and a bind
// mount of a folder of the first: the full scan reads each file once and
// never enters the removable mount.
TEST_F(Mounts, TheFullScanReadsEachMountOnceAndNoOtherMount) {
  if (!inside_namespace()) GTEST_SKIP() << "runs inside a private mount namespace only";
  const fs::path disk = tree / "disk";
  if (!mount("-t tmpfs none", disk) || !mount("-t tmpfs none", disk / "media")) {
    GTEST_SKIP() << "no right to mount here";
  }
  tree.write("top.txt", test::eicar_text());
  tree.write("shared/shared.txt", test::eicar_text());
  tree.write("disk/disk.txt", test::eicar_text());
  tree.write("disk/media/usb.txt", test::eicar_text());
  ASSERT_TRUE(mount("--bind " + quoted(tree / "shared"), disk / "bound"));

  const ScanSummary summary =
      full_scan_over(window, {tree.path().native(), disk.native(), (disk / "bound").native()});

  EXPECT_EQ(summary.files_scanned, 3u);
  EXPECT_EQ(summary.threats_found, 3u);
  EXPECT_EQ(quarantine_list().entries.size(), 3u);
  EXPECT_TRUE(fs::exists(disk / "media" / "usb.txt"));
  for (const HistoryEvent& event : history_load()) EXPECT_NE(event.status, "Non traitée");
}

// A file of the walk that cannot be opened, a write-only kernel attribute
// mounted over it, is counted as unreadable by one thread or several.
TEST_F(Mounts, AFileThatCannotBeOpenedIsCountedUnreadable) {
  if (!inside_namespace()) GTEST_SKIP() << "runs inside a private mount namespace only";
  const fs::path attribute = "/sys/bus/pci/rescan";
  std::error_code missing;
  if (fs::status(attribute, missing).permissions() != fs::perms::owner_write) {
    GTEST_SKIP() << "no write-only kernel attribute on this host";
  }
  tree.write("kept.txt", "clean");
  tree.write("locked.bin", "");
  if (!mount("--bind " + quoted(attribute), tree / "locked.bin")) {
    GTEST_SKIP() << "no right to mount here";
  }
  for (const std::size_t threads : {1u, 4u}) {
    set_scan_threads(threads);
    const ScanSummary summary = path_scan_job(window, tree.path().native());
    EXPECT_EQ(summary.files_scanned, 1u) << threads << " thread(s)";
    EXPECT_EQ(summary.unreadable_files, 1u) << threads << " thread(s)";
  }
  set_scan_threads(0);
}

// A folder bind-mounted below itself is walked once, not without end.
TEST_F(Mounts, AFolderMountedBelowItselfIsWalkedOnce) {
  if (!inside_namespace()) GTEST_SKIP() << "runs inside a private mount namespace only";
  tree.write("a.txt", "clean");
  tree.write("sub/b.txt", "clean");
  if (!mount("--bind " + quoted(tree.path()), tree / "sub" / "loop")) {
    GTEST_SKIP() << "no right to mount here";
  }
  const ScanSummary summary = path_scan_job(window, tree.path().native());
  EXPECT_EQ(summary.files_scanned, 2u);
}

}  // namespace
}  // namespace talvo
