/*
 * Tests the Explorer context-menu verb. For each of three shell classes, a PowerShell script
 * creates a TALVOScan key under the user's Classes, sets its label and icon, and sets a command
 * that runs the executable with --scan and the class's placeholder. The helpers rebuild the
 * expected scripts, so the tests compare the exact calls and their order.
 */
#include "windows/explorer_context_menu.h"

#include <gtest/gtest.h>

#include "kit/standin.h"

namespace talvo::windows {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// The registration of one class as Explorer reads it back.
std::string script(const std::string& explorer_class, const std::string& quoted_exe,
                   const std::string& placeholder) {
  const std::string key = "HKCU:\\Software\\Classes\\" + explorer_class + "\\shell\\TALVOScan";
  return "New-Item -Path '" + key + "' -Force | Out-Null; Set-ItemProperty -Path '" + key +
         "' -Name '(default)' -Value 'Analyser avec TALVO Antivirus'; Set-ItemProperty -Path '" +
         key + "' -Name 'Icon' -Value '\"" + quoted_exe + "\"'; New-Item -Path '" + key +
         "\\command' -Force | Out-Null; Set-ItemProperty -Path '" + key +
         "\\command' -Name '(default)' -Value '\"" + quoted_exe + "\" --scan \"" + placeholder +
         "\"'";
}

Calls registration(const std::string& quoted_exe) {
  Calls calls;
  // Folders and drives receive the clicked item as %1; a folder's background has no clicked item
  // and receives %V, the folder being viewed.
  for (const auto& [explorer_class, placeholder] :
       {std::pair{"Directory", "%1"}, {"Directory\\Background", "%V"}, {"Drive", "%1"}}) {
    calls.push_back({"-NoProfile", "-NonInteractive", "-Command",
                     script(explorer_class, quoted_exe, placeholder)});
  }
  return calls;
}

TEST(ExplorerVerbScript, QuotesTheExecutableWithItsApostrophesDoubled) {
  EXPECT_EQ(context_menu_script(context_menu_verb_key("Drive"), "/opt/l'app/Talvo’s", "%1"),
            script("Drive", "/opt/l''app/Talvo’’s", "%1"));
}

TEST(ExplorerVerb, RegistersTheThreeClassesInOrder) {
  test::Standin standin;
  EXPECT_TRUE(register_file_manager_actions(*user_file_manager_folder(), "/opt/l'app/talvo"));
  EXPECT_EQ(standin.calls("powershell"), registration("/opt/l''app/talvo"));
}

TEST(ExplorerVerb, AFailedClassStopsTheRest) {
  test::Standin standin;
  standin.answer("powershell",
                 {.stderr_bytes = " refusé\r\n", .exit_code = 1, .match = "Background"});
  // Registration goes in order and stops at the first failure: the Background script fails, so
  // Drive is never written, and the error is stderr trimmed.
  EXPECT_EQ(register_file_manager_actions({}, "/t"), std::unexpected(std::string("refusé")));
  EXPECT_EQ(standin.calls("powershell"), (Calls{registration("/t")[0], registration("/t")[1]}));
}

}  // namespace
}  // namespace talvo::windows
