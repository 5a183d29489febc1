#include "platform/xdg/desktop_entry.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo::platform {
namespace {

using Arguments = std::vector<std::string>;

struct ExecCase {
  std::string name;
  Arguments arguments;
  std::string value;
};

void PrintTo(const ExecCase& c, std::ostream* out) {
  *out << c.name;
}

class ExecQuoting : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuoting, WritesTheValueAndReadsTheArgumentsBack) {
  EXPECT_EQ(exec_value(GetParam().arguments), GetParam().value);
  EXPECT_EQ(exec_arguments(GetParam().value), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecQuoting,
    testing::Values(
        ExecCase{"Plain", {"/usr/bin/talvo", "--minimized"}, "/usr/bin/talvo --minimized"},
        ExecCase{"Blank", {"/opt/a b/talvo"}, "\"/opt/a b/talvo\""},
        ExecCase{"Quote", {"/opt/a\"b"}, "\"/opt/a\\\"b\""},
        ExecCase{"Backslash", {"/opt/a\\b"}, "\"/opt/a\\\\b\""},
        ExecCase{"DollarAndBacktick", {"/opt/$x`y`"}, "\"/opt/\\$x\\`y\\`\""},
        ExecCase{"Apostrophe", {"/opt/l'app"}, "\"/opt/l'app\""},
        ExecCase{"Percent", {"/opt/100%/t", "50%"}, "/opt/100%%/t 50%%"},
        ExecCase{"PercentQuoted", {"/opt/1 %/t"}, "\"/opt/1 %%/t\""},
        ExecCase{"Newline", {"/opt/a\nb"}, "\"/opt/a\nb\""},
        ExecCase{"Tab", {"/opt/a\tb"}, "\"/opt/a\tb\""}, ExecCase{"Empty", {"/t", ""}, "/t \"\""},
        ExecCase{"Reserved", {"/opt/a;b&c|d<e>f~g*h?i#j(k)l"}, "\"/opt/a;b&c|d<e>f~g*h?i#j(k)l\""},
        ExecCase{"NotUtf8", {"/opt/caf\xE9"}, "/opt/caf\xE9"}),
    test::CaseName());

TEST(ExecArguments, KeepFieldCodesAndRefuseBrokenQuoting) {
  EXPECT_EQ(exec_value(std::vector<std::string>{"/t", "--scan"}, "%f"), "/t --scan %f");
  EXPECT_EQ(exec_arguments("/t --scan %f"), (Arguments{"/t", "--scan", "%f"}));
  EXPECT_EQ(exec_arguments("  /t   a\t b  "), (Arguments{"/t", "a", "b"}));
  EXPECT_EQ(exec_arguments("/t \"a"), std::nullopt);
  EXPECT_EQ(exec_arguments("/t \"a\\qb\""), std::nullopt);  // \q is no escape in quotes
  EXPECT_EQ(exec_arguments("/t \"a\\"), std::nullopt);
  EXPECT_EQ(exec_arguments(""), Arguments{});
}

TEST(EntryString, EscapesWhatALineCannotHold) {
  EXPECT_EQ(escape_entry_string("a\\b\nc\td\re f"), "a\\\\b\\nc\\td\\re f");
  EXPECT_EQ(escape_entry_string(" lead"), "\\slead");
  EXPECT_EQ(escape_entry_string("\"/x\\\"y\" --minimized"), "\"/x\\\\\"y\" --minimized");
}

struct ValueCase {
  std::string name;
  std::string text;
  std::optional<std::string> exec;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name;
}

class EntryValue : public testing::TestWithParam<ValueCase> {};

TEST_P(EntryValue, IsReadFromTheDesktopEntryGroupOnly) {
  EXPECT_EQ(desktop_entry_value(GetParam().text, "Exec"), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryValue,
    testing::Values(
        ValueCase{"Plain", "[Desktop Entry]\nExec=/t\n", "/t"},
        ValueCase{"BlanksAroundEquals", "[Desktop Entry]\nExec = /t \n", "/t"},
        ValueCase{"Crlf", "[Desktop Entry]\r\nName=T\r\nExec=/t\r\n", "/t"},
        ValueCase{"NoFinalNewline", "[Desktop Entry]\nExec=/t", "/t"},
        ValueCase{"CommentsAndBlankLines", "# x\n\n[Desktop Entry]\n# Exec=/no\nExec=/t\n", "/t"},
        ValueCase{"OtherGroupFirst", "[Desktop Action a]\nExec=/no\n[Desktop Entry]\nExec=/t\n",
                  "/t"},
        ValueCase{"OnlyInAnotherGroup", "[Desktop Entry]\nName=T\n[Desktop Action a]\nExec=/no\n",
                  std::nullopt},
        ValueCase{"LocalisedKeyIsAnother", "[Desktop Entry]\nExec[fr]=/no\n", std::nullopt},
        ValueCase{"LongerKeyIsAnother", "[Desktop Entry]\nExecute=/no\nExec=/t\n", "/t"},
        ValueCase{"Escapes", "[Desktop Entry]\nExec=\\s/a\\tb\\\\c\\nd\n", " /a\tb\\c\nd"},
        ValueCase{"NoGroup", "Exec=/t\n", std::nullopt},
        ValueCase{"LoneBackslashAtTheEnd", "[Desktop Entry]\nExec=/t \\\n", std::nullopt},
        ValueCase{"UnknownEscapeKept", "[Desktop Entry]\nExec=\"/a\\\"b\"\n", "\"/a\\\"b\""},
        ValueCase{"VeryLongLine", "[Desktop Entry]\nExec=/" + std::string(100000, 'a') + "\n",
                  "/" + std::string(100000, 'a')}),
    test::CaseName());

using Keys = std::map<std::string, std::string, std::less<>>;

struct ParseCase {
  std::string name;
  std::string text;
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
  EXPECT_EQ(entry.list("OnlyShowIn"), (std::vector<std::string>{"GNOME", "X;Y", "KDE"}));
  EXPECT_EQ(entry.flag("Hidden"), false) << "only the word true in small letters is true";
  EXPECT_EQ(entry.flag("X-Flag"), true);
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
