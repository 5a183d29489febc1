// The real program under Xvfb whose page processes are killed: the page comes
// back once, and a second end within a minute shows an error in its place.
// Only the web processes of the program this test started are killed.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "platform/proc/proc_text.h"
#include "platform/proc/process_table.h"

namespace talvo {
namespace {

using test::eventually;

std::vector<std::uint32_t> children_of(std::uint32_t pid) {
  std::vector<std::uint32_t> children;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream file(task.path() / "children");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (const std::string_view token : platform::split_blanks(text)) {
      if (const auto child = platform::whole_number<std::uint32_t>(token))
        children.push_back(*child);
    }
  }
  return children;
}

std::vector<std::uint32_t> descendants_of(std::uint32_t pid) {
  std::vector<std::uint32_t> found = children_of(pid);
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const std::uint32_t child : children_of(found[i])) found.push_back(child);
  }
  return found;
}

// The web processes among the descendants of the driver, which started the
// program: those of this test's program and no other.
std::vector<platform::ProcessInfo> web_processes(int driver) {
  const std::vector<std::uint32_t> ours = descendants_of(static_cast<std::uint32_t>(driver));
  std::vector<platform::ProcessInfo> found;
  for (const platform::ProcessInfo& process : platform::list_processes()) {
    if (process.name != "WebKitWebProcess") continue;
    if (std::find(ours.begin(), ours.end(), process.pid) != ours.end()) found.push_back(process);
  }
  return found;
}

// Kills them; how many.
std::size_t kill_web_processes(int driver) {
  std::size_t killed = 0;
  for (const platform::ProcessInfo& process : web_processes(driver)) {
    if (platform::kill_process(process.pid, process.start_ticks)) ++killed;
  }
  return killed;
}

class PageProcessInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() { start_program({.arguments = {}}); }

  static bool log_holds(const std::string& text) {
    return session->startup_log().find(text) != std::string::npos;
  }
};

// WebKit ends a WebDriver session whose page process dies, so from the first
// kill on the program is watched through its log and its processes only.
TEST_F(PageProcessInTheProgram, ComesBackOnceThenShowsAnErrorWithinAMinute) {
  ASSERT_TRUE(session->open_page("Quarantaine")) << session->page_text();
  const int driver = session->driver_process_id();
  const std::vector<platform::ProcessInfo> first = web_processes(driver);

  ASSERT_GE(kill_web_processes(driver), 1u);
  ASSERT_TRUE(eventually([] {
    return log_holds("page main : processus web terminé (arrêt brutal), page rechargée");
  })) << session->startup_log();
  EXPECT_TRUE(eventually([] { return log_holds("page main : rechargée"); }))
      << session->startup_log();
  const std::vector<platform::ProcessInfo> second = web_processes(driver);
  for (const platform::ProcessInfo& process : second) {
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [&](const platform::ProcessInfo& old) {
      return old.pid == process.pid && old.start_ticks == process.start_ticks;
    })) << "a process of before the kill";
  }

  ASSERT_GE(kill_web_processes(driver), 1u);
  EXPECT_TRUE(eventually([] {
    return log_holds(
        "page main : processus web de nouveau terminé en moins d’une minute (arrêt brutal), "
        "message d’erreur affiché");
  })) << session->startup_log();
}

}  // namespace
}  // namespace talvo
