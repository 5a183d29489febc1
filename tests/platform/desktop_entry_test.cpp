/*
 * Checks the desktop-entry reader and writer. parse_desktop_entry keeps the raw keys of the first
 * [Desktop Entry] group, or gives nullopt when there is none. text, list and flag each decode one
 * value, and with_desktop_entry_key sets one key while leaving every other line as it was.
 */
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo::platform {
namespace {

using Keys = std::map<std::string, std::string, std::less<>>;

struct ParseCase {
  std::string name;
  std::string text;
  // nullopt when parsing is expected to fail.
  std::optional<Keys> keys;
};

class DesktopEntryParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(DesktopEntryParsing, ReadsTheKeysOfItsGroup) {
  const std::optional<DesktopEntry> entry = parse_desktop_entry(GetParam().text);
  ASSERT_EQ(entry.has_value(), GetParam().keys.has_value());
  if (entry) {
    EXPECT_EQ(entry->keys, *GetParam().keys);
  }
}

// Blank and # lines are skipped, CR before LF is dropped and spaces around key and value are
// trimmed. A value keeps any later '=', a repeated key keeps its first value, and localised keys
// are separate entries. Keys in other groups and lines without a key are ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, DesktopEntryParsing,
    testing::Values(
        ParseCase{"Plain", "[Desktop Entry]\nName=Outil\nExec=outil\n",
                  Keys{{"Name", "Outil"}, {"Exec", "outil"}}},
        ParseCase{"CrlfBlanksAndComments",
                  "# c\r\n\r\n[Desktop Entry]\r\n  Name = Outil  \r\n# Exec=non\r\n\tExec=a=b\r\n",
                  Keys{{"Name", "Outil"}, {"Exec", "a=b"}}},
        ParseCase{"NoFinalNewline", "[Desktop Entry]\nHidden=true", Keys{{"Hidden", "true"}}},
        ParseCase{"LocalisedKeysStandApart", "[Desktop Entry]\nName=Tool\nName[fr]=Outil\n",
                  Keys{{"Name", "Tool"}, {"Name[fr]", "Outil"}}},
        ParseCase{"FirstValueOfAKeyGivenTwice", "[Desktop Entry]\nExec=un\nExec=deux\n",
                  Keys{{"Exec", "un"}}},
        ParseCase{"OtherGroupsIgnored",
                  "[Desktop Action New]\nExec=action\n[Desktop Entry]\nExec=outil\n[X]\nA=b\n",
                  Keys{{"Exec", "outil"}}},
        ParseCase{"LinesWithoutKeyIgnored", "[Desktop Entry]\njunk\n=x\nExec=outil\n",
                  Keys{{"Exec", "outil"}}},
        ParseCase{"NoGroup", "Exec=outil\n", std::nullopt}, ParseCase{"Empty", "", std::nullopt}),
    test::CaseName());

TEST(DesktopEntryValues, UndoStringEscapesAndSplitLists) {
  const DesktopEntry entry = *parse_desktop_entry(
      "[Desktop Entry]\nExec=sh -c \"echo \\\\\"x=1\\\\\"\"\\sfin\n"
      "OnlyShowIn=GNOME;X\\;Y;;KDE\nHidden=True\nX-Flag=true\n");
  EXPECT_EQ(entry.text("Exec"), "sh -c \"echo \\\"x=1\\\"\" fin");
  // ';' splits the list, \; keeps a semicolon inside an item, and the empty item between ;; is
  // dropped.
  EXPECT_EQ(entry.list("OnlyShowIn"), (std::vector<std::string>{"GNOME", "X;Y", "KDE"}));
  EXPECT_EQ(entry.flag("Hidden"), false) << "only the word true in small letters is true";
  EXPECT_EQ(entry.flag("X-Flag"), true);
  // A missing key gives nullopt from flag and text alike.
  EXPECT_EQ(entry.flag("Missing"), std::nullopt);
  EXPECT_EQ(entry.text("Missing"), std::nullopt);
}

struct WriteCase {
  std::string name;
  std::string text;
  std::string written;
};

class DesktopEntryWriting : public testing::TestWithParam<WriteCase> {};

TEST_P(DesktopEntryWriting, SetsOneKeyAndKeepsEveryOtherLine) {
  EXPECT_EQ(with_desktop_entry_key(GetParam().text, "Hidden", "true"), GetParam().written);
}

// A matching line is rewritten as Hidden=true with LF, losing its spaces and CR. A missing key
// goes right after the group's last key line, before the blank and comment lines ahead of the next
// group, and the other group's Hidden is untouched. A missing group is appended after an added
// line break, and only the first [Desktop Entry] group is changed.
INSTANTIATE_TEST_SUITE_P(
    Texts, DesktopEntryWriting,
    testing::Values(
        WriteCase{"Replaced", "[Desktop Entry]\nHidden = false\r\nExec=a\n",
                  "[Desktop Entry]\nHidden=true\nExec=a\n"},
        WriteCase{"AddedAtTheGroupsEnd",
                  "# x\n[Desktop Entry]\nExec=a\n\n# fin\n[Desktop Action B]\nHidden=false\n",
                  "# x\n[Desktop Entry]\nExec=a\nHidden=true\n\n# fin\n[Desktop Action B]\n"
                  "Hidden=false\n"},
        WriteCase{"AddedAfterALastLineWithoutNewline", "[Desktop Entry]\nExec=a",
                  "[Desktop Entry]\nExec=a\nHidden=true\n"},
        WriteCase{"GroupAddedWhenMissing", "Exec=a", "Exec=a\n[Desktop Entry]\nHidden=true\n"},
        WriteCase{"EmptyGroup", "[Desktop Entry]\n", "[Desktop Entry]\nHidden=true\n"},
        WriteCase{"OnlyTheFirstGroupCounts",
                  "[Desktop Entry]\nExec=a\n[Desktop Entry]\nHidden=false\n",
                  "[Desktop Entry]\nExec=a\nHidden=true\n[Desktop Entry]\nHidden=false\n"}),
    test::CaseName());

}  // namespace
}  // namespace talvo::platform
