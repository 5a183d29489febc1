// The cleaner worker, which runs with administrator rights, writes its report
// only into a private result folder of the kind the program makes; any other
// path its caller names is refused before anything is cleaned.

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/system_rows_shadow.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// A result path given to the worker: make builds what the path needs under root or outside and
// answers it, and accepted says whether the worker should write its report there.
struct PathCase {
  std::string name;
  // Makes what the path needs below the test folder and answers the path.
  std::function<std::string(const test::TempFolder& root, const test::TempFolder& outside)> make;
  bool accepted;
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.name;
}

// Creates the folder and sets its rights to owner-only, dropping any others, then answers it so a
// case can add a file name.
fs::path private_folder(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

// The report name in the form the worker takes; the AnotherFileName case shows that other names
// are refused even in a private folder.
const std::string kReport = "talvo-clean-42.json";

class WorkerResultPath : public test::CleanerTest, public testing::WithParamInterface<PathCase> {};

TEST_P(WorkerResultPath, IsTakenOnlyInAPrivateWorkerFolder) {
  const test::SystemRowsShadow shadow;
  // As root the worker also cleans the system rows, so they must be covered before it runs.
  ASSERT_TRUE(shadow.ready() || platform::own_user_id() != 0);
  root.write("temp/junk.tmp", "junk");
  const std::string path = GetParam().make(root, outside);
  // Taken before the run so a refused case can show that nothing was made or changed outside.
  const std::set<std::string> outside_before = test::entries_below(outside.path());

  // Only the path is given; the worker cleans with the test's own environment, whose temp folder
  // holds junk.tmp.
  const auto ran = platform::run_process(TALVO_PROGRAM_PATH, {"--elevated-clean", path});
  ASSERT_TRUE(ran) << ran.error();

  if (GetParam().accepted) {
    EXPECT_EQ(ran->exit_code, 0) << ran->standard_error;
    const auto report = clean_report_from_text(test::read_file(path));
    ASSERT_TRUE(report) << report.error();
    // The report lists the temp folder first, then each covered system row in order.
    std::vector<std::string> folders = {temp().string()};
    for (const std::string& row : shadow.covered()) folders.push_back(row);
    EXPECT_EQ(report->folders, folders);
    EXPECT_EQ(report->locked, 1u) << "junk.tmp, fresh to the program's clock";
  } else {
    EXPECT_EQ(ran->exit_code, 2);
    EXPECT_NE(ran->standard_error.find("Fichier de résultat refusé"), std::string::npos)
        << ran->standard_error;
    EXPECT_TRUE(fs::exists(temp() / "junk.tmp")) << "nothing is cleaned";
    EXPECT_EQ(test::entries_below(outside.path()), outside_before);
    // symlink_status does not follow links, so a link left at the path would also count as a
    // written report.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "no report was written";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WorkerResultPath,
    testing::Values(
        PathCase{"APrivateWorkerFolder",
                 [](const auto& root, const auto&) {
                   // The accepted form: a folder named talvo-worker- plus six characters, with
                   // owner-only rights, owned by the running user.
                   return (private_folder(root / "talvo-worker-Ab12Cd") / kReport).string();
                 },
                 true},
        PathCase{"AnyNewPath",
                 [](const auto&, const auto& outside) { return (outside / "cron-job").string(); },
                 false},
        PathCase{"AReportNameOutsideAWorkerFolder",
                 [](const auto&, const auto& outside) {
                   // The right report name, but in a private folder with another name.
                   return (private_folder(outside / "somewhere") / kReport).string();
                 },
                 false},
        PathCase{"AFolderOpenToOthers",
                 [](const auto& root, const auto&) {
                   const fs::path folder = private_folder(root / "talvo-worker-Ab12Cd");
                   // Rights for others are added to an otherwise private worker folder.
                   fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all);
                   return (folder / kReport).string();
                 },
                 false},
        PathCase{
            "AnotherUsersFolder",
            [](const auto& root, const auto&) {
              const fs::path folder = private_folder(root / "talvo-worker-Ab12Cd");
              // Ownership goes to uid 1234 through the chown program, which the case expects to
              // succeed.
              const auto owned = platform::run_process("chown", {"1234:1234", folder.string()});
              EXPECT_TRUE(owned && owned->exit_code == 0);
              return (folder / kReport).string();
            },
            false},
        PathCase{"AWorkerFolderThatIsALink",
                 [](const auto& root, const auto& outside) {
                   // The worker folder itself is a link to a private folder outside.
                   fs::create_directory_symlink(private_folder(outside / "target"),
                                                root / "talvo-worker-Ab12Cd");
                   return (root / "talvo-worker-Ab12Cd" / kReport).string();
                 },
                 false},
        PathCase{"ALinkFurtherUp",
                 [](const auto& root, const auto& outside) {
                   private_folder(outside / "up" / "talvo-worker-Ab12Cd");
                   // The worker folder is real, but it is reached through a link higher up the
                   // path.
                   fs::create_directory_symlink(outside / "up", root / "up-link");
                   return (root / "up-link" / "talvo-worker-Ab12Cd" / kReport).string();
                 },
                 false},
        PathCase{"AnotherFileName",
                 [](const auto& root, const auto&) {
                   return (private_folder(root / "talvo-worker-Ab12Cd") / "passwd").string();
                 },
                 false},
        PathCase{"AFolderNameOfAnotherLength",
                 [](const auto& root, const auto&) {
                   // A suffix of four characters instead of six.
                   return (private_folder(root / "talvo-worker-Ab12") / kReport).string();
                 },
                 false},
        PathCase{"ARelativePath",
                 [](const auto&, const auto&) { return "talvo-worker-Ab12Cd/" + kReport; }, false}),
    test::CaseName());

}  // namespace
}  // namespace talvo
