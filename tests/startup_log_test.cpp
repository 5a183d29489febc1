/*
 * Checks the startup log kept at LOCALAPPDATA/TALVO/startup.log. Each message becomes a line with
 * a bracketed number in front and one LF at the end, and the first write creates the folder. A
 * file of exactly kStartupLogCap bytes is appended to, while one byte more is started anew, and a
 * write that cannot be done is dropped without error. The launch-argument listing is checked as
 * well.
 */
#include "startup_log.h"

#include <regex>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "launch_arguments.h"

namespace talvo {
namespace {

// Each test gets its own temporary folder, with LOCALAPPDATA pointing inside it for the test's
// life.
class StartupLog : public testing::Test {
 protected:
  test::TempFolder root_;
  test::ScopedEnvironment local_{"LOCALAPPDATA", (root_ / "data").string()};
  std::filesystem::path log_ = root_ / "data" / "TALVO" / "startup.log";
};

TEST_F(StartupLog, FirstMessageCreatesTheFolderAndLine) {
  log_startup("tray: ok");
  const std::string content = test::read_file(log_);
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[[0-9]+\] tray: ok\n)"))) << content;
}

// A line break inside a message is written as is, not escaped, so one message may span several
// lines.
TEST_F(StartupLog, LineBreakInMessageIsKeptAndEndsWithOneLf) {
  log_startup("a\nb");
  log_startup("c");
  EXPECT_TRUE(std::regex_match(test::read_file(log_),
                               std::regex(R"(\[[0-9]+\] a\nb\n\[[0-9]+\] c\n)")));
}

// At exactly the cap the old content stays and the new line is appended; at cap + 1 the file holds
// only the new line.
TEST_F(StartupLog, FileAtTheCapIsKeptOneByteMoreIsRestarted) {
  std::filesystem::create_directories(log_.parent_path());
  std::string at_cap(kStartupLogCap, 'x');
  root_.write("data/TALVO/startup.log", at_cap);
  log_startup("kept");
  EXPECT_TRUE(test::read_file(log_).starts_with(at_cap));

  root_.write("data/TALVO/startup.log", at_cap + "y");
  log_startup("fresh");
  EXPECT_TRUE(std::regex_match(test::read_file(log_), std::regex(R"(\[[0-9]+\] fresh\n)")));
}

// A folder at the log's path makes the write fail; log_startup returns without throwing and leaves
// the folder in place.
TEST_F(StartupLog, UnwritableLogIsSilent) {
  std::filesystem::create_directories(log_);  // a folder where the file should be
  log_startup("lost");
  EXPECT_TRUE(std::filesystem::is_directory(log_));
}

// Each argument is wrapped in double quotes, with its quotes and backslashes escaped by a
// backslash, and the items are joined by ", " inside brackets; an empty list gives "[]".
TEST(LaunchArguments, ListsEachArgumentQuoted) {
  EXPECT_EQ(format_argument_list({"talvo", "--scan", "/home/a b/\"q\"\\"}),
            R"(["talvo", "--scan", "/home/a b/\"q\"\\"])");
  EXPECT_EQ(format_argument_list({}), "[]");
}

}  // namespace
}  // namespace talvo
