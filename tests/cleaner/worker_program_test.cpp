// The real program started in its cleaner worker mode, as an elevated copy is.

#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/cleaner_fixture.h"
#include "kit/system_rows_shadow.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = TALVO_PROGRAM_PATH;

// The real program cleans with the system's clock: what a test makes here is
// fresh to it and stays, counted as locked. As root it also cleans the
// system rows, which are covered by empty file systems here.
class WorkerProgram : public test::CleanerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shadow_.ready() || platform::own_user_id() != 0)
        << "the machine's system rows must be covered first";
  }

  int run(const std::vector<std::string>& arguments) {
    return exit_code(platform::run_process(kProgram, arguments));
  }

  // As pkexec starts it: in root's environment, with the temporary folder
  // root would have.
  int run_as_pkexec_does(const std::vector<std::string>& arguments,
                         std::vector<std::string> pkexec_sets = {}) {
    std::vector<std::string> command = {"-i", "HOME=/root", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "TMPDIR=" + at("tmpdir").string()};
    command.insert(command.end(), pkexec_sets.begin(), pkexec_sets.end());
    command.push_back(kProgram);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return exit_code(platform::run_process("env", command));
  }

  static int exit_code(const std::expected<platform::ProcessOutput, std::string>& output) {
    EXPECT_TRUE(output) << output.error();
    return output ? output->exit_code : -1;
  }

  // A private result folder as the program makes one for its worker.
  fs::path result_folder() const {
    const fs::path folder = at("result/talvo-worker-Ab12Cd");
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
  }

  test::SystemRowsShadow shadow_;
};

// As pkexec starts it: root's environment, the user's folders in its arguments.
TEST_F(WorkerProgram, CleansTheFoldersItsArgumentsNameAndWritesItsReportToThePathAsGiven) {
  root.write("temp/sub/a", "abc");
  root.write("tmpdir/root-would-clean-this", "keep");
  const fs::path result = result_folder() / "talvo-clean-1.json";

  EXPECT_EQ(run_as_pkexec_does({"--usb-protect", "on", "--elevated-clean", result.string(),
                                "HOME=" + at("home").string(), "TEMP=" + temp().string(),
                                "LOCALAPPDATA=" + at("local").string(), "PATH=/nowhere"}),
            0);

  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  std::vector<std::string> folders = {temp().string()};
  for (const std::string& row : shadow_.covered()) folders.push_back(row);
  EXPECT_EQ(*report, (CleanReport{.locked = 1,
                                  .elevated = platform::own_user_id() == 0,
                                  .folders = folders,
                                  .locked_recent = 1}));
  EXPECT_TRUE(fs::exists(at("tmpdir/root-would-clean-this")));
  EXPECT_TRUE(fs::exists(temp() / "sub/a")) << "a fresh file";
  EXPECT_EQ(fs::status(result).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WorkerProgram, NeverWritesThroughALinkAtTheResultPath) {
  outside.write("target", "keep");
  const fs::path result = result_folder() / "talvo-clean-1.json";
  fs::create_symlink(outside / "target", result);
  EXPECT_EQ(run({"--elevated-clean", result.string()}), 0);
  EXPECT_EQ(test::read_file(outside / "target"), "keep");
}

TEST_F(WorkerProgram, EndsWithCodeTwoAndCleansNothingWithoutAPath) {
  root.write("temp/a", "a");
  EXPECT_EQ(run({"--elevated-clean"}), 2);
  EXPECT_TRUE(fs::exists(temp() / "a"));
}

// For uid 1000, whose LOCALAPPDATA and XDG_DATA_HOME are links of theirs to
// a folder of root's: the worker makes nothing there, and cleans.
TEST_F(WorkerProgram, MakesNothingThroughTheRequestersLinkedDataFolderAndCleans) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "pkexec's worker runs as root";
  constexpr int kRequester = 1000;
  const fs::path roots = outside / "roots";
  fs::create_directories(roots);
  for (const char* name : {"linked-local", "linked-data"}) {
    fs::create_directory_symlink(roots, at(name));
    ASSERT_EQ(::lchown(at(name).c_str(), kRequester, kRequester), 0);
  }
  root.write("temp/a", "fresh");
  ASSERT_EQ(::chown(temp().c_str(), kRequester, kRequester), 0);
  const fs::path folder = result_folder();
  ASSERT_EQ(::chown(folder.c_str(), kRequester, kRequester), 0);
  const fs::path result = folder / "talvo-clean-1.json";

  EXPECT_EQ(
      run_as_pkexec_does({"--elevated-clean", result.string(), "HOME=" + at("home").string(),
                          "TEMP=" + temp().string(), "LOCALAPPDATA=" + at("linked-local").string(),
                          "XDG_DATA_HOME=" + at("linked-data").string()},
                         {"PKEXEC_UID=" + std::to_string(kRequester)}),
      0);

  EXPECT_TRUE(fs::is_empty(roots)) << "made through the user's link";
  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  ASSERT_FALSE(report->folders.empty());
  EXPECT_EQ(report->folders.front(), temp().string()) << "the requester's row is cleaned";
}

}  // namespace
}  // namespace talvo
