// The XDG user folders of a fixture home, read from its user-dirs.dirs: each
// line of the table beside GLib's own answer for the same file, and the
// folder the program takes from it.
#include "platform/xdg/user_folders.h"

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/glib_reading.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// All eight user-folder keys. Every case compares each of them against GLib's table, not only the
// Documents key the case sets.
constexpr std::array kKeys = {
    "XDG_DESKTOP_DIR",  "XDG_DOCUMENTS_DIR",   "XDG_DOWNLOAD_DIR",  "XDG_MUSIC_DIR",
    "XDG_PICTURES_DIR", "XDG_PUBLICSHARE_DIR", "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR",
};

// "~" at the start of an expected value stands for the fixture's home, and
// "{home}" in the file and the values for its absolute path; "unset" for no
// value, "off" for a folder switched off.
struct UserDirsCase {
  // The case's name, printed by PrintTo and used by test::CaseName.
  std::string name;
  // The user-dirs.dirs text as written. Its first "{home}" is replaced by the fixture home's
  // absolute path before the file is written.
  std::string file;
  std::string documents;  // what the file sets for XDG_DOCUMENTS_DIR
  std::string folder;     // the Documents folder the program takes
};

// Prints only the name, so a case such as the 100,000-character line does not flood the output.
void PrintTo(const UserDirsCase& c, std::ostream* out) {
  *out << c.name;
}

// Maps the table's notation to the expected string. "unset" and "off" give no value, "{home}"
// gives the home path, and a leading "~" is replaced by it: with home /t/home, "~/Docs" gives
// "/t/home/Docs". Anything else is taken literally, so the Root case expects an empty string as a
// value.
std::optional<std::string> expected_value(const std::string& text, const fs::path& home) {
  if (text == "unset" || text == "off") return std::nullopt;
  if (text == "{home}") return home.string();
  if (text.starts_with('~')) return home.string() + text.substr(1);
  return text;
}

// Turns an optional path into an optional string, so the program's answers compare directly with
// GLib's and with expected_value; no path stays no value.
std::optional<std::string> text_of(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  return path->string();
}

// Writes config/user-dirs.dirs before each case. The home folder is only a path: this constructor
// creates nothing under it.
class UserDirsLine : public testing::TestWithParam<UserDirsCase> {
 protected:
  UserDirsLine() {
    std::string file = GetParam().file;
    // Replaces only the first "{home}"; 6 is its length. No fixture uses it more than once.
    if (const std::size_t at = file.find("{home}"); at != std::string::npos) {
      file.replace(at, 6, home().string());
    }
    root.write("config/user-dirs.dirs", file);
  }

  fs::path home() const { return root / "home"; }
  fs::path config() const { return root / "config"; }

  // The temporary folder holding both config and home, owned by the fixture for one case.
  test::TempFolder root;
};

// For each key, the program's setting must equal GLib's. Then the Documents setting must equal the
// case's expected value.
TEST_P(UserDirsLine, ReadsAsGlibReadsIt) {
  const auto glib = test::glib_user_folders(home(), config());
  ASSERT_TRUE(glib) << glib.error();
  for (const char* key : kKeys) {
    std::optional<std::string> ours = text_of(user_dirs_setting(config(), key, home()));
    // GLib has a Desktop folder even where the file sets none, as the
    // program does through its fallback.
    if (std::string_view(key) == "XDG_DESKTOP_DIR" && !ours) ours = (home() / "Desktop").string();
    EXPECT_EQ(ours, glib->at(key)) << key;
  }
  // Checks the raw setting for Documents, before any fallback, against the case's "documents"
  // column.
  EXPECT_EQ(text_of(user_dirs_setting(config(), "XDG_DOCUMENTS_DIR", home())),
            expected_value(GetParam().documents, home()));
}

// The folder is the file's valid value, or home/Documents when the file sets none, or no folder
// when the value resolves to the home itself or to the root.
TEST_P(UserDirsLine, GivesTheFolderOrNoneWhenSwitchedOff) {
  const std::optional<std::string> folder =
      text_of(user_folder_in(config(), home(), "XDG_DOCUMENTS_DIR", "Documents"));
  EXPECT_EQ(folder, expected_value(GetParam().folder, home()));
  // Ties "off" to an absent folder, and every other expected value to a present one.
  EXPECT_EQ(GetParam().folder == "off", !folder.has_value());
}

// "$HOME", "$HOME/", the absolute home and "/" switch the folder off, and one trailing slash is
// trimmed ("$HOME//" gives "~/", "$HOME/a//" gives "~/a/"). "$HOMEx" reads as home plus "/x", and
// escapes are kept as written. Text after the closing quote, including a CR, is ignored, and
// reading stops at a NUL byte. Relative, unquoted, empty or unclosed values set nothing, so the
// fallback applies and an earlier valid line stands.
INSTANTIATE_TEST_SUITE_P(
    Lines, UserDirsLine,
    testing::Values(
        UserDirsCase{"UnderHome", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "~/Docs", "~/Docs"},
        UserDirsCase{"HomeAlone", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "~", "off"},
        UserDirsCase{"HomeAndSlash", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "~", "off"},
        UserDirsCase{"HomeAndTwoSlashes", "XDG_DOCUMENTS_DIR=\"$HOME//\"\n", "~/", "off"},
        UserDirsCase{"DoubleSlash", "XDG_DOCUMENTS_DIR=\"$HOME//dbl\"\n", "~/dbl", "~/dbl"},
        UserDirsCase{"LastLineWins",
                     "XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n",
                     "~/second", "~/second"},
        UserDirsCase{"LaterLineSwitchesOff",
                     "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n", "~", "off"},
        UserDirsCase{"LaterLineThatSetsNothing",
                     "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOCUMENTS_DIR=relative\n", "~/Docs",
                     "~/Docs"},
        UserDirsCase{"EscapedQuote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", "~/a\\\"b",
                     "~/a\\\"b"},
        UserDirsCase{"EscapedDollar", "XDG_DOCUMENTS_DIR=\"$HOME/a\\$b\"\n", "~/a\\$b", "~/a\\$b"},
        UserDirsCase{"BareQuoteInside", "XDG_DOCUMENTS_DIR=\"$HOME/a\"b\"\n", "~/a\"b", "~/a\"b"},
        UserDirsCase{"TextAfterTheQuote", "XDG_DOCUMENTS_DIR=\"$HOME/x\" # note\n", "~/x", "~/x"},
        UserDirsCase{"BlanksAndTabs", " \tXDG_DOCUMENTS_DIR \t= \t\"$HOME/sp ace\"\n", "~/sp ace",
                     "~/sp ace"},
        UserDirsCase{"Absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs", "/srv/docs"},
        UserDirsCase{"AbsoluteHome", "XDG_DOCUMENTS_DIR=\"{home}\"\n", "{home}", "off"},
        UserDirsCase{"Root", "XDG_DOCUMENTS_DIR=\"/\"\n", "", "off"},
        UserDirsCase{"HomeGluedToAName", "XDG_DOCUMENTS_DIR=\"$HOMEx\"\n", "~/x", "~/x"},
        UserDirsCase{"TwoTrailingSlashes", "XDG_DOCUMENTS_DIR=\"$HOME/a//\"\n", "~/a/", "~/a/"},
        UserDirsCase{"Relative", "XDG_DOCUMENTS_DIR=\"docs\"\n", "unset", "~/Documents"},
        UserDirsCase{"Unquoted", "XDG_DOCUMENTS_DIR=$HOME/a\n", "unset", "~/Documents"},
        UserDirsCase{"EmptyValue", "XDG_DOCUMENTS_DIR=\"\"\n", "unset", "~/Documents"},
        UserDirsCase{"NoClosingQuote", "XDG_DOCUMENTS_DIR=\"$HOME/open\n", "unset", "~/Documents"},
        UserDirsCase{"CommentedOut", "#XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", "unset", "~/Documents"},
        UserDirsCase{"LongerKey", "XDG_DOCUMENTS_DIRS=\"$HOME/x\"\n", "unset", "~/Documents"},
        UserDirsCase{"CrLf", "XDG_DOCUMENTS_DIR=\"$HOME/cr\"\r\n", "~/cr", "~/cr"},
        UserDirsCase{"NoFinalNewline", "XDG_DOCUMENTS_DIR=\"$HOME/end\"", "~/end", "~/end"},
        UserDirsCase{"NulByteEndsTheFile",
                     "XDG_DOCUMENTS_DIR=\"$HOME/one\"\n\0XDG_DOCUMENTS_DIR=\"$HOME/two\"\n"s,
                     "~/one", "~/one"},
        UserDirsCase{"NotUtf8", "XDG_DOCUMENTS_DIR=\"$HOME/caf\xe9\"\n", "~/caf\xe9", "~/caf\xe9"},
        UserDirsCase{"VeryLongLine",
                     "XDG_DOCUMENTS_DIR=\"$HOME/" + std::string(100'000, 'l') + "\"\n",
                     "~/" + std::string(100'000, 'l'), "~/" + std::string(100'000, 'l')},
        UserDirsCase{
            "EveryKeyOfADesktop",
            "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
            "XDG_TEMPLATES_DIR=\"$HOME/\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME\"\n"
            "XDG_PICTURES_DIR=\"/mnt/photos\"\nXDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n",
            "~/Documents", "~/Documents"},
        UserDirsCase{"EmptyFile", "", "unset", "~/Documents"}),
    test::CaseName());

// With no user-dirs.dirs there is no setting, and the folder is the given fallback name under the
// home.
TEST(UserFolders, WithoutAFileEachFolderIsItsNameInTheHome) {
  const test::TempFolder root;
  EXPECT_EQ(user_dirs_setting(root / "config", "XDG_MUSIC_DIR", root / "home"), std::nullopt);
  EXPECT_EQ(user_folder_in(root / "config", root / "home", "XDG_MUSIC_DIR", "Music"),
            root / "home" / "Music");
}

}  // namespace
}  // namespace talvo::platform
