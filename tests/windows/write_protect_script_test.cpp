/*
 * Checks the PowerShell script that sets or clears read-only on a drive, and how
 * set_drive_read_only reads its run. "DISQUE" on stdout means the whole disk, "VOLUME" only the
 * volume, and a failed run gives its first non-blank stderr line, trimmed.
 */
#include "windows/write_protect_script.h"

#include <gtest/gtest.h>

#include "kit/standin.h"

namespace talvo::windows {
namespace {

TEST(WriteProtectScript, QuotesTheLetterEverywhereAndExpandsNothing) {
  const std::string script = write_protect_script_text("l'$(x)", true);
  // The apostrophe is doubled inside single quotes, so "$(x)" stays literal text.
  EXPECT_NE(script.find("-DriveLetter 'l''$(x)'"), std::string::npos);
  // With no double quotes anywhere, nothing in the script can expand.
  EXPECT_EQ(script.find('"'), std::string::npos);
  EXPECT_TRUE(
      script.ends_with("throw ('Windows refuse la lecture seule sur cette clé. ' + $o) } }"));
  EXPECT_TRUE(write_protect_script_text("E", false)
                  .ends_with("throw 'Windows refuse de retirer la lecture seule sur cette clé.' }; "
                             "'OK'"));
}

struct ScriptCase {
  std::string_view what;
  test::StandinAnswer answer;
  std::expected<bool, std::string> outcome;
};

TEST(WriteProtectScript, TellsTheWholeDiskOrTheScriptsOwnMessage) {
  const ScriptCase cases[] = {
      {"volume", {.stdout_bytes = "VOLUME\r\n"}, false},
      {"whole disk", {.stdout_bytes = "DISQUE\r\n"}, true},
      {"script failure",
       {.stderr_bytes = "\r\nDisque système : opération refusée.\r\nAu caractère Ligne:1 : 2\r\n",
        .exit_code = 1},
       std::unexpected(std::string("Disque système : opération refusée."))},
      {"blank failure", {.stderr_bytes = " \r\n", .exit_code = 1}, std::unexpected(std::string())},
  };
  // A fresh Standin for each case keeps the call count at one per case.
  for (const ScriptCase& c : cases) {
    test::Standin standin;
    standin.answer("powershell", c.answer);
    // A blank stderr on failure gives an empty error text.
    EXPECT_EQ(set_drive_read_only("E", true), c.outcome) << c.what;
    ASSERT_EQ(standin.calls("powershell").size(), 1u) << c.what;
    EXPECT_EQ(standin.calls("powershell")[0].back(), write_protect_script_text("E", true))
        << c.what;
  }
}

}  // namespace
}  // namespace talvo::windows
