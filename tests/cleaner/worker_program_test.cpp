// The real program started in its cleaner worker mode, as an elevated copy is.

#include <gtest/gtest.h>

#include "cleaner_fixture.h"
#include "platform/process_runner.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = TALVO_PROGRAM_PATH;

class WorkerProgram : public test::CleanerTest {
 protected:
  int run(const std::vector<std::string>& arguments) {
    const auto output = platform::run_process(kProgram, arguments);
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
};

TEST_F(WorkerProgram, CleansAndWritesItsReportToThePathGivenInQuotes) {
  root.write("temp/sub/a", "abc");
  const fs::path result = result_folder() / "talvo-clean-1.json";

  EXPECT_EQ(run({"--usb-protect", "on", "--elevated-clean", "\"" + result.string() + "\""}), 0);

  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(
      *report,
      (CleanReport{
          .files_deleted = 1, .dirs_deleted = 1, .bytes_freed = 3, .folders = {temp().string()}}));
  EXPECT_TRUE(fs::is_empty(temp()));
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

}  // namespace
}  // namespace talvo
