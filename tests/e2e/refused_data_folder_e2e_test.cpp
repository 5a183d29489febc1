// The real program under Xvfb whose data folder is refused: a link to a
// folder of another user. Started, with its page, its shell services, a
// sandbox analysis, a folder scan and autostart switched off and on again,
// it writes nothing into that folder.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::eventually;

fs::path foreign_folder(const fs::path& root) {
  return root / "autre";
}

// Every name below the folder, or what kept it from being read.
std::vector<std::string> names_below(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().lexically_relative(folder).string());
  }
  if (error) names.push_back("illisible : " + error.message());
  std::ranges::sort(names);
  return names;
}

class RefusedDataFolderInTheProgram : public test::ProgramSuite {
 protected:
  // The data folder TALVO is a link to a folder that uid 65534 owns.
  static void refuse_data_folder(const fs::path& root) {
    const fs::path data = root / "data" / "TALVO";
    fs::remove_all(data);
    fs::create_directories(foreign_folder(root));
    const auto given = platform::run_process(
        "chown", {"65534:65534", foreign_folder(root).string()}, std::chrono::seconds(30));
    ASSERT_TRUE(given && given->exit_code == 0);
    fs::permissions(foreign_folder(root), fs::perms::owner_all);
    fs::create_directory_symlink(foreign_folder(root), data);
  }

  static void SetUpTestSuite() { start_program({.prepare = refuse_data_folder}); }
};

TEST_F(RefusedDataFolderInTheProgram, NothingIsWrittenIntoIt) {
  const fs::path root = session->root();
  // The shell services have run once Nautilus's script is there.
  ASSERT_TRUE(eventually([&] {
    return fs::exists(root / "home/.local/share/nautilus/scripts/Analyser avec TALVO Antivirus");
  }));

  const fs::path folder = root / "à analyser";
  fs::create_directories(folder);
  std::ofstream(folder / "lettre.txt") << "Bonjour";
  const json report =
      session->answer("sandbox_analyze", {{"path", (folder / "lettre.txt").string()}});
  EXPECT_EQ(report.value("verdict", ""), "Propre") << report.dump();
  const json summary = session->answer("scan_path", {{"path", folder.string()}});
  EXPECT_EQ(summary.value("files_scanned", 0), 1) << summary.dump();
  EXPECT_EQ(session->command("set_autostart", {{"enable", false}}), "ok:false");
  EXPECT_EQ(session->command("set_autostart", {{"enable", true}}), "ok:true");

  EXPECT_EQ(names_below(foreign_folder(root)), std::vector<std::string>{});
  EXPECT_EQ(names_below(root / "data"), std::vector<std::string>{"TALVO"});
}

}  // namespace
}  // namespace talvo
