// The system tools in the real program under Xvfb, in a fixture home: the
// startup list shows a system autostart entry by its Name and switching it
// off writes the user's copy, and a user's whole copy of a system entry
// reads as the user's; the services and the firewall, which cannot be read
// here (no systemd on the bus, no right to read nftables), say why instead
// of showing OFF or 0.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::eventually;

// A system entry, and one for another desktop that the user's whole copy
// (without OnlyShowIn) replaces; both start a program of the fixture.
std::string entry_text(const fs::path& machine) {
  return "[Desktop Entry]\nType=Application\nName=Outil de synchro\nExec=" +
         (machine / "bin" / "outil").string() + " --tray\n";
}

std::string copy_text(const fs::path& machine, std::string_view name, std::string_view more) {
  return "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
         "\nExec=" + (machine / "bin" / "outil").string() + " --copie\n" + std::string(more);
}

// The system autostart folder, and the program without the right to read
// the firewall: root as it is, less CAP_NET_ADMIN, which nftables asks for.
void prepare_machine(const fs::path& machine) {
  fs::create_directories(machine / "xdg" / "autostart");
  fs::create_directories(machine / "bin");
  std::ofstream(machine / "bin" / "outil") << "#!/bin/sh\n";
  fs::permissions(machine / "bin" / "outil", fs::perms::owner_all);
  std::ofstream(machine / "xdg" / "autostart" / "outil-synchro.desktop") << entry_text(machine);
  std::ofstream(machine / "xdg" / "autostart" / "copie.desktop")
      << copy_text(machine, "Copie du système", "OnlyShowIn=KDE;\n");
  const fs::path wrapper = machine / "talvo-without-net-admin";
  std::ofstream(wrapper) << "#!/bin/sh\nexec setpriv --bounding-set -net_admin --inh-caps "
                            "-net_admin -- " TALVO_PROGRAM_PATH " \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
}

class SystemToolsInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    machine = std::make_unique<test::TempFolder>();
    prepare_machine(machine->path());
    test::SessionOptions options;
    options.arguments = {};
    options.program = (machine->path() / "talvo-without-net-admin").string();
    options.environment = {
        {"XDG_CONFIG_DIRS", (machine->path() / "xdg").string()},
        {"XDG_CURRENT_DESKTOP", "GNOME"},
        // A system bus that is not there: no systemd to ask.
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (machine->path() / "no-system-bus").string()},
    };
    options.prepare = [](const fs::path& root) {
      const fs::path user = root / "home" / ".config" / "autostart";
      fs::create_directories(user);
      std::ofstream(user / "copie.desktop")
          << copy_text(machine->path(), "Copie de l’utilisateur", "");
    };
    start_program(std::move(options));
  }

  static void TearDownTestSuite() {
    ProgramSuite::TearDownTestSuite();
    machine.reset();
  }

  static inline std::unique_ptr<test::TempFolder> machine;
};

// The row of the startup list whose name reads `name`, as a page script.
std::string startup_row(std::string_view name) {
  return "[...document.querySelectorAll('.startup-list .item-row')]"
         ".find((one) => one.querySelector('.item-name').innerText === '" +
         std::string(name) + "')";
}

TEST_F(SystemToolsInTheProgram, TheStartupListSwitchesASystemEntryOffForTheUser) {
  ASSERT_TRUE(session->open_page("Optimisation"));
  const std::string row = startup_row("Outil de synchro");
  ASSERT_TRUE(eventually([&] {
    return run("const r = " + row +
               "; return r ? r.querySelector('.startup-switch')"
               ".getAttribute('aria-checked') : 'wait';") == "true";
  })) << session->page_text();
  EXPECT_EQ(run("return " + row + ".querySelector('.item-detail').innerText;"),
            "Système · " + (machine->path() / "bin" / "outil").string() + " --tray");
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-startup-list.png"));

  ASSERT_EQ(run(row + ".querySelector('.startup-switch').click(); return 'ok';"), "ok");
  const fs::path user_entry = session->home() / ".config" / "autostart" / "outil-synchro.desktop";
  // The user's entry only hides the system's: nothing of it is copied.
  const std::string switched_off =
      "[Desktop Entry]\nType=Application\nName=Outil de synchro\nHidden=true\n";
  ASSERT_TRUE(eventually([&] { return test::read_text_if_any(user_entry) == switched_off; }))
      << test::read_text_if_any(user_entry);
  EXPECT_EQ(test::read_text_if_any(machine->path() / "xdg" / "autostart" / "outil-synchro.desktop"),
            entry_text(machine->path()));
  EXPECT_EQ(
      run("return " + row + ".querySelector('.startup-switch').getAttribute('aria-checked');"),
      "false");

  // On again: no user's file is left to hide the system's later changes.
  ASSERT_EQ(run(row + ".querySelector('.startup-switch').click(); return 'ok';"), "ok");
  ASSERT_TRUE(eventually([&] { return !fs::exists(user_entry); }))
      << test::read_text_if_any(user_entry);
  EXPECT_EQ(
      run("return " + row + ".querySelector('.startup-switch').getAttribute('aria-checked');"),
      "true");
}

// The system's entry is for another desktop; the user's whole copy, without
// OnlyShowIn, replaces it: the row is the user's, and it starts.
TEST_F(SystemToolsInTheProgram, AUsersCopyReplacesTheSystemEntryWhole) {
  ASSERT_TRUE(session->open_page("Optimisation"));
  const std::string row = startup_row("Copie de l’utilisateur");
  ASSERT_TRUE(eventually([&] { return run("return " + row + " ? 'ready' : 'wait';") == "ready"; }))
      << session->page_text();
  EXPECT_EQ(
      run("return " + row + ".querySelector('.startup-switch').getAttribute('aria-checked');"),
      "true");
  EXPECT_EQ(run("return " + row + ".querySelector('.item-detail').innerText;"),
            "Système · " + (machine->path() / "bin" / "outil").string() + " --copie");
  EXPECT_EQ(run("return " + row + ".querySelector('.startup-reason') ? 'reason' : 'none';"),
            "none");
  EXPECT_EQ(run("return " + startup_row("Copie du système") + " ? 'listed' : 'none';"), "none");
}

TEST_F(SystemToolsInTheProgram, ServicesSayThatSystemdDoesNotRun) {
  ASSERT_TRUE(session->open_page("Optimisation"));
  const std::string failed = "document.querySelector('.services-list .item-failed')";
  ASSERT_TRUE(eventually([&] {
    return run("const f = " + failed + "; return f ? f.innerText : 'wait';") != "wait";
  })) << session->page_text();
  EXPECT_TRUE(run("return " + failed + ".innerText;")
                  .starts_with("⛔ Lecture des services impossible : systemd ne fonctionne pas "
                               "sur ce système"))
      << run("return " + failed + ".innerText;");
  EXPECT_TRUE(session->shows("Services système"));
  EXPECT_EQ(session->page_text().find("0 services"), std::string::npos);
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-services-failure.png"));
}

TEST_F(SystemToolsInTheProgram, TheFirewallPanelSaysItCannotBeRead) {
  ASSERT_TRUE(session->open_page("Protection"));
  const std::string problem = "document.querySelector('.firewall-problem')";
  ASSERT_TRUE(eventually([&] {
    return run("const p = " + problem + "; return p ? p.innerText : 'wait';") != "wait";
  })) << session->page_text();
  const std::string shown = run("return " + problem + ".innerText;");
  EXPECT_TRUE(shown.starts_with(
      "⛔ Lecture du pare-feu impossible : droits administrateur requis (nftables : "))
      << shown;
  EXPECT_EQ(run("return [...document.querySelectorAll('.profile-chip')].map((c) => "
                "c.innerText).join('|');"),
            "Pare-feu du système (nftables) : —");
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-firewall-failure.png"));
}

}  // namespace
}  // namespace talvo
