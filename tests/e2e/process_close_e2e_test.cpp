// The real program under Xvfb, in a process namespace of its own where two
// Python scripts of the test run beside it: the greedy list names each by
// its script, "Fermer" asks first, "Annuler" stops nothing, and confirming
// stops that script alone.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "platform/proc/process_table.h"
#include "platform/proc/program_name.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::eventually;

constexpr const char* kPython = "/usr/bin/python3";

// Each script holds some memory, so that its row passes the list's 1 MiB floor.
void write_script(const fs::path& file) {
  std::ofstream(file) << "import time\nheld = bytearray(8 * 1024 * 1024)\n"
                         "for i in range(0, len(held), 4096):\n    held[i] = 1\n"
                         "while True:\n    time.sleep(60)\n";
}

// Starts the program in new process and mount namespaces whose /proc shows
// only what runs in them: the two scripts, the shell that started them, the
// program and its web processes.
void prepare_machine(const fs::path& machine) {
  write_script(machine / "fermer-moi.py");
  write_script(machine / "garder-moi.py");
  const fs::path wrapper = machine / "talvo-with-scripts";
  std::ofstream(wrapper) << fmt::format(
      "#!/bin/sh\nexec unshare --pid --fork --kill-child --mount --mount-proc -- /bin/sh -c "
      "'{0} \"$0/fermer-moi.py\" & {0} \"$0/garder-moi.py\" & \"$@\"' {1} {2} \"$@\"\n",
      kPython, machine.native(), TALVO_PROGRAM_PATH);
  fs::permissions(wrapper, fs::perms::owner_all);
}

// The script's process as this test's /proc shows it; none once it ended (an
// ended process not yet waited for shows no command line).
std::optional<platform::ProcessInfo> script_process(const fs::path& script) {
  for (const platform::ProcessInfo& process : platform::list_processes()) {
    if (process.command_line.size() == 2 && process.command_line[1] == script.native()) {
      return process;
    }
  }
  return std::nullopt;
}

bool ended(const fs::path& script) {
  return !script_process(script);
}

class ProcessCloseInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kPython)) return;
    machine = std::make_unique<test::TempFolder>();
    prepare_machine(machine->path());
    test::SessionOptions options;
    options.arguments = {};
    options.program = (machine->path() / "talvo-with-scripts").string();
    start_program(std::move(options));
  }

  static void TearDownTestSuite() {
    ProgramSuite::TearDownTestSuite();
    machine.reset();
  }

  void SetUp() override {
    if (!fs::exists(kPython)) GTEST_SKIP() << "no Python here";
    ProgramSuite::SetUp();
  }

  static inline std::unique_ptr<test::TempFolder> machine;
};

std::string greedy_row(std::string_view name) {
  return "[...document.querySelectorAll('.greedy-list .item-row')]"
         ".find((one) => one.querySelector('.greedy-process').innerText.startsWith('" +
         std::string(name) + " · '))";
}

TEST_F(ProcessCloseInTheProgram, FermerAsksFirstAndThenStopsThatScriptAlone) {
  const fs::path closed = machine->path() / "fermer-moi.py";
  const fs::path kept = machine->path() / "garder-moi.py";
  ASSERT_TRUE(eventually([&] { return script_process(closed) && script_process(kept); }));
  const platform::ProcessInfo python = *script_process(closed);
  const std::string name = platform::program_name(python);
  ASSERT_EQ(name, "fermer-moi.py (" + python.name + ")");

  ASSERT_TRUE(session->open_page("Optimisation"));
  const std::string row = greedy_row(name);
  ASSERT_TRUE(eventually([&] { return run("return Boolean(" + row + ");") == "true"; }))
      << session->page_text();
  EXPECT_EQ(
      run("return String(Boolean(" + greedy_row("garder-moi.py (" + python.name + ")") + "));"),
      "true");

  ASSERT_EQ(run(row + ".querySelector('.item-button').click(); return 'ok';"), "ok");
  ASSERT_TRUE(eventually([&] { return session->shows("Fermer « " + name + " » ?"); }))
      << session->page_text();
  EXPECT_TRUE(session->shows(
      "1 processus de ce programme sera arrêté. Ce qu’il n’a pas enregistré sera perdu."));
  EXPECT_EQ(run("return document.querySelector('.close-command').innerText;"),
            fmt::format("{} {}", kPython, closed.native()));
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-close-question.png"));

  ASSERT_TRUE(session->click(".close-question .confirm-cancel"));
  ASSERT_TRUE(eventually(
      [&] { return run("return String(!document.querySelector('.close-question'));") == "true"; }));
  EXPECT_FALSE(ended(closed)) << "Annuler stopped it";

  ASSERT_EQ(run(row + ".querySelector('.item-button').click(); return 'ok';"), "ok");
  ASSERT_TRUE(eventually([&] { return session->click(".close-question .close-confirm"); }));
  EXPECT_TRUE(eventually([&] {
    return session->shows("✅ " + name + " fermé — 1 processus terminé.");
  })) << session->page_text();
  EXPECT_TRUE(eventually([&] { return ended(closed); }));
  EXPECT_FALSE(ended(kept));
}

}  // namespace
}  // namespace talvo
