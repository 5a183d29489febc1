/*
 * Tests kill_processes_by_name against real processes. A protected name is refused, and the
 * refusal message keeps the caller's spelling. An unknown name reports zero processes stopped. A
 * matching name stops every process of that name in any letter case and spares other names. The
 * targets are probe processes and a shell-launched Python script, and each test waits for the
 * process table to list them before killing. A killed process must then report 128 + 9, the shell
 * convention for SIGKILL, and a spared one must still be running.
 */
#include "system/process_stop.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/probe_process.h"
#include "kit/temp_folder.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"

namespace talvo {
namespace {

TEST(KillProcess, AProtectedNameIsRefusedWithItsCaseKept) {
  EXPECT_EQ(kill_processes_by_name("Explorer.EXE"),
            (KillReport{0, false, "« Explorer.EXE » est un processus système protégé."}));
  // An empty name is treated as protected too, which leaves two blanks between the guillemets.
  EXPECT_EQ(kill_processes_by_name(""),
            (KillReport{0, false, "«  » est un processus système protégé."}));
  EXPECT_FALSE(kill_processes_by_name("/bin/sleep").allowed);
  // The test binary's own file name is refused as well, so the call cannot stop the running test.
  const std::string own = platform::executable_path()->filename().string();
  EXPECT_FALSE(kill_processes_by_name(own).allowed);
}

TEST(KillProcess, AnUnknownNameStopsNothing) {
  EXPECT_EQ(kill_processes_by_name("no-such-process-name.exe"),
            (KillReport{0, true, "0 processus « no-such-process-name.exe » terminé."}));
}

TEST(KillProcess, StopsEveryProcessOfTheNameInAnyCaseAndNothingElse) {
  // The process id suffix keeps the name unique to this run, so no unrelated process on the
  // machine can match it.
  const std::string name = "stop-probe-" + std::to_string(platform::own_process_id());
  test::ProbeProcess first(name);
  test::ProbeProcess second(name);
  // Its name only starts with the probes' name, which shows that matching compares whole names and
  // not prefixes.
  test::ProbeProcess other(name + "-other");
  ASSERT_TRUE(first.wait_until_listed() && second.wait_until_listed() && other.wait_until_listed());

  std::string upper = name;
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Two matches give the plural "terminés"; the unknown-name case shows the singular form with a
  // count of 0.
  EXPECT_EQ(kill_processes_by_name(upper),
            (KillReport{2, true, "2 processus « " + upper + " » terminés."}));
  EXPECT_EQ(first.wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  EXPECT_EQ(second.wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  // A zero timeout returns at once, and nullopt there means the process is still alive.
  EXPECT_EQ(other.wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);
}

// A Python script of the test's own, left running.
struct ScriptProcess {
  // The script sleeps in an endless loop, so it runs until it is killed.
  ScriptProcess(const test::TempFolder& folder, const std::string& name) : script(folder / name) {
    std::ofstream(script) << "import time\nwhile True:\n    time.sleep(60)\n";
    // Through a shell: the program's own children are never closed.
    auto started = test::ChildProcess::start(
        "/bin/sh", {"-c", "\"$0\" \"$1\" & wait $!", kPython, script.string()},
        folder / (name + ".out"));
    // If the start fails, child stays empty, and the test asserts on that before using it.
    if (started) child.emplace(std::move(*started));
  }

  // Its program name once the table shows it running the script.
  std::optional<std::string> listed_name() const {
    std::optional<std::string> found;
    // eventually retries the lambda until it returns true, which covers the delay before the
    // interpreter shows up in the table.
    test::eventually([&] {
      std::optional<platform::ProcessInfo> info;
      for (platform::ProcessInfo& process : platform::list_processes()) {
        // The shell starts Python in the background, so the interpreter's parent is the shell
        // child whose pid is known here.
        if (static_cast<int>(process.parent_pid) == child->pid()) info = std::move(process);
      }
      // Until the shell's fork has become Python with the script as its first argument, nothing
      // matches yet and the lambda is retried.
      if (!info || info->command_line.size() < 2 || info->command_line[1] != script.string()) {
        return false;
      }
      // For example, close-4242.py run by python3 gives "close-4242.py (python3)", the script file
      // name followed by the process name.
      found = fmt::format(
          "{} ({})", std::filesystem::path(info->command_line[1]).filename().string(), info->name);
      return true;
    });
    return found;
  }

  static constexpr const char* kPython = "/usr/bin/python3";
  std::filesystem::path script;
  std::optional<test::ChildProcess> child;
};

TEST(KillProcess, StopsTheScriptNamedAndLeavesTheOtherScriptOfTheSameInterpreter) {
  if (!std::filesystem::exists(ScriptProcess::kPython)) GTEST_SKIP() << "no Python here";
  const test::TempFolder folder;
  const std::string suffix = std::to_string(platform::own_process_id());
  ScriptProcess closed(folder, "close-" + suffix + ".py");
  ScriptProcess kept(folder, "keep-" + suffix + ".py");
  ASSERT_TRUE(closed.child && kept.child);
  const std::optional<std::string> name = closed.listed_name();
  ASSERT_TRUE(name && kept.listed_name());
  // Only the "(python" prefix is checked, because the exact interpreter process name may vary.
  EXPECT_TRUE(name->starts_with("close-" + suffix + ".py (python")) << *name;

  // Both scripts run under the same interpreter, so the composite name must select only the
  // process running this script.
  EXPECT_EQ(kill_processes_by_name(*name),
            (KillReport{1, true, "1 processus « " + *name + " » terminé."}));
  // The shell waits on the killed interpreter and exits with its status, so the shell child
  // reports 128 + 9.
  EXPECT_EQ(closed.child->wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  EXPECT_EQ(kept.child->wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);
}

}  // namespace
}  // namespace talvo
