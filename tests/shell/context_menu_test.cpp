#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "shell/current_exe.h"

namespace talvo {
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
  for (const auto& [explorer_class, placeholder] :
       {std::pair{"Directory", "%1"}, {"Directory\\Background", "%V"}, {"Drive", "%1"}}) {
    calls.push_back({"-NoProfile", "-NonInteractive", "-Command",
                     script(explorer_class, quoted_exe, placeholder)});
  }
  return calls;
}

TEST(ContextMenuScript, QuotesTheExecutableWithItsApostrophesDoubled) {
  EXPECT_EQ(context_menu_script(context_menu_verb_key("Drive"), "/opt/l'app/Talvo’s", "%1"),
            script("Drive", "/opt/l''app/Talvo’’s", "%1"));
}

class ContextMenu : public testing::Test {
 protected:
  std::filesystem::path marker() const { return root / "TALVO/.shellmenu_exe"; }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::Standin standin;
  const std::string exe = current_exe_string();
};

TEST_F(ContextMenu, TheFirstStartRegistersTheThreeClassesThenRemembersThePath) {
  register_context_menu();
  EXPECT_EQ(standin.calls("powershell"), registration(exe));
  EXPECT_EQ(test::read_file(marker()), exe);
  register_context_menu();
  EXPECT_EQ(standin.calls("powershell").size(), 3u);
}

TEST_F(ContextMenu, AMarkerWithBlanksAroundThePathIsCurrent) {
  root.write("TALVO/.shellmenu_exe", "  " + exe + "\r\n");
  register_context_menu();
  EXPECT_TRUE(standin.calls("powershell").empty());
}

TEST_F(ContextMenu, AMarkerInAnotherLetterCaseRegistersAgain) {
  std::string other = exe;
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  root.write("TALVO/.shellmenu_exe", other);
  register_context_menu();
  EXPECT_EQ(standin.calls("powershell").size(), 3u);
  EXPECT_EQ(test::read_file(marker()), exe);
}

TEST_F(ContextMenu, AFailedClassStopsTheRestAndKeepsTheOldMarker) {
  root.write("TALVO/.shellmenu_exe", "/old/talvo");
  standin.answer("powershell", {.stderr_bytes = "refusé", .exit_code = 1, .match = "Background"});
  register_context_menu();
  EXPECT_EQ(standin.calls("powershell"), (Calls{registration(exe)[0], registration(exe)[1]}));
  EXPECT_EQ(test::read_file(marker()), "/old/talvo");
}

TEST_F(ContextMenu, WithoutPowerShellNothingIsRemembered) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path("PATH", empty.path().string());
  register_context_menu();
  EXPECT_FALSE(std::filesystem::exists(marker()));
}

}  // namespace
}  // namespace talvo
