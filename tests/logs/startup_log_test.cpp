/*
 * Tests log_startup with LOCALAPPDATA pointed at data below a temporary folder. The first message
 * creates the folders, and messages keep their inner line breaks. A file of exactly kStartupLogCap
 * bytes is appended to, while one byte more is restarted. A log path that is a folder is left as
 * it is.
 */
#include "logs/startup_log.h"

#include <cctype>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

// True when the text is lines "[digits] message\n" with the given messages.
bool is_log_of(std::string_view content, std::initializer_list<std::string_view> messages) {
  // Consumes one "[digits] message\n" line per expected message, in order; for "[17] a\nb\n[18]
  // c\n" with {"a\nb", "c"} the first close is at 3 and the digits are "17", "a\nb" and its LF are
  // removed, and the second line matches the same way.
  for (const std::string_view message : messages) {
    if (!content.starts_with('[')) return false;
    const std::size_t close = content.find("] ");
    // close < 2 rejects "[] " with no digits between the brackets.
    if (close == std::string_view::npos || close < 2) return false;
    for (std::size_t i = 1; i < close; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(content[i]))) return false;
    }
    content.remove_prefix(close + 2);
    if (!content.starts_with(message) || content.substr(message.size(), 1) != "\n") return false;
    content.remove_prefix(message.size() + 1);
  }
  // Any text left after the last expected message fails the match.
  return content.empty();
}

class StartupLog : public testing::Test {
 protected:
  test::TempFolder root_;
  test::ScopedEnvironment local_{"LOCALAPPDATA", (root_ / "data").string()};
  // Initialized after root_ because it is declared after it.
  std::filesystem::path log_ = root_ / "data" / "TALVO" / "startup.log";
};

TEST_F(StartupLog, FirstMessageCreatesTheFolderAndLine) {
  log_startup("tray: ok");
  const std::string content = test::read_file(log_);
  EXPECT_TRUE(is_log_of(content, {"tray: ok"})) << content;
}

TEST_F(StartupLog, LineBreakInMessageIsKeptAndEndsWithOneLf) {
  log_startup("a\nb");
  log_startup("c");
  EXPECT_TRUE(is_log_of(test::read_file(log_), {"a\nb", "c"}));
}

TEST_F(StartupLog, FileAtTheCapIsKeptOneByteMoreIsRestarted) {
  std::filesystem::create_directories(log_.parent_path());
  std::string at_cap(kStartupLogCap, 'x');
  root_.write("data/TALVO/startup.log", at_cap);
  log_startup("kept");
  // Kept means the old content is still first, with the new line added after it.
  EXPECT_TRUE(test::read_file(log_).starts_with(at_cap));

  root_.write("data/TALVO/startup.log", at_cap + "y");
  log_startup("fresh");
  // The restarted file holds only the new line.
  EXPECT_TRUE(is_log_of(test::read_file(log_), {"fresh"}));
}

TEST_F(StartupLog, UnwritableLogIsSilent) {
  // A folder at the log path makes opening the file fail; the test checks that nothing throws and
  // the folder is left in place.
  std::filesystem::create_directories(log_);  // a folder where the file should be
  log_startup("lost");
  EXPECT_TRUE(std::filesystem::is_directory(log_));
}

}  // namespace
}  // namespace talvo
