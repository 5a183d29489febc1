/*
 * Tests DesktopEntry, which reads and writes desktop entry files. Argument lists are quoted into
 * an Exec value and split back. Groups are written with the escapes a line needs. Text is parsed
 * into an entry or refused with a reason. Typed values, session switches and launch refusals are
 * read from the Desktop Entry group, and one key is changed while the rest of the file is kept.
 * Expected results follow GLib's key-file and shell-splitting rules, and table cases print by name
 * through PrintTo.
 */
#include "platform/xdg/desktop_entry.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo::platform {
namespace {

using Arguments = std::vector<std::string>;

// A parse failure marks the test failed and then returns the entry read from empty text, so later
// expectations still run, on an entry with no groups.
DesktopEntry entry_of(std::string_view text) {
  std::expected<DesktopEntry, std::string> entry = DesktopEntry::read(text);
  EXPECT_TRUE(entry) << entry.error();
  if (!entry) return std::move(*DesktopEntry::read(""));
  return std::move(*entry);
}

// An entry file with one Exec value, written as the program writes them.
std::string file_with_exec(const std::string& exec) {
  // Building the file through desktop_entry_file sends the Exec value through the same key-file
  // escaping as real entries before it is read back.
  const std::array<EntryGroup, 1> groups = {
      EntryGroup{.name = "Desktop Entry", .keys = {{"Type", "Application"}, {"Exec", exec}}}};
  return desktop_entry_file(groups);
}

struct ExecCase {
  std::string name;
  Arguments arguments;
  std::string value;
};

void PrintTo(const ExecCase& c, std::ostream* out) {
  *out << c.name;
}

class ExecQuoting : public testing::TestWithParam<ExecCase> {};

// Round trip: the quoted value must match the table, and putting it in a file and reading it back
// must give the original arguments.
TEST_P(ExecQuoting, WritesTheValueThatGlibSplitsBackIntoTheArguments) {
  EXPECT_EQ(exec_value(GetParam().arguments), GetParam().value);
  EXPECT_EQ(entry_of(file_with_exec(GetParam().value)).exec_arguments(), GetParam().arguments);
}

// The table traces the quoting rule. A plain argument is left bare. Blanks, quotes, backslashes,
// dollars, backticks, apostrophes, newlines, tabs and shell-reserved characters force double
// quotes, and inside those quote, backslash, dollar and backtick get a backslash. A percent is
// doubled whether quoted or not, so 50% becomes 50%%, and an empty argument becomes a pair of
// quotes.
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
        ExecCase{"Reserved", {"/opt/a;b&c|d<e>f~g*h?i#j(k)l"}, "\"/opt/a;b&c|d<e>f~g*h?i#j(k)l\""}),
    test::CaseName());

TEST(ExecArguments, KeepFieldCodesAndRefuseWhatGlibCannotSplit) {
  // The second argument of exec_value is appended unquoted, so a field code such as %f stays one
  // and the reader keeps it among the arguments.
  EXPECT_EQ(exec_value(std::vector<std::string>{"/t", "--scan"}, "%f"), "/t --scan %f");
  EXPECT_EQ(entry_of("[Desktop Entry]\nExec=/t --scan %f\n").exec_arguments(),
            (Arguments{"/t", "--scan", "%f"}));
  // Runs of blanks separate arguments, and the key-file escape \t becomes a tab that also
  // separates, so a\t b yields a and b.
  EXPECT_EQ(entry_of("[Desktop Entry]\nExec=  /t   a\\t b  \n").exec_arguments(),
            (Arguments{"/t", "a", "b"}));
  // An open quote, or a quote left open after a trailing backslash, cannot be split and gives
  // nullopt. An empty Exec gives an empty list, while a missing Exec gives nullopt.
  EXPECT_EQ(entry_of("[Desktop Entry]\nExec=/t \"a\n").exec_arguments(), std::nullopt);
  EXPECT_EQ(entry_of("[Desktop Entry]\nExec=/t \"a\\\\\n").exec_arguments(), std::nullopt);
  EXPECT_EQ(entry_of("[Desktop Entry]\nExec=\n").exec_arguments(), Arguments{});
  EXPECT_EQ(entry_of("[Desktop Entry]\nName=x\n").exec_arguments(), std::nullopt);
  // A value that is not UTF-8 is one GLib does not read.
  EXPECT_EQ(entry_of("[Desktop Entry]\nExec=/opt/caf\xE9\n").exec_arguments(), std::nullopt);
}

TEST(EntryFile, GlibWritesTheEscapesALineNeeds) {
  const std::array<EntryGroup, 2> groups = {
      EntryGroup{.name = "Desktop Entry", .keys = {{"Exec", " a\\b\nc\td\re f"}, {"Name", "N"}}},
      EntryGroup{.name = "Desktop Action x", .keys = {{"Exec", "y"}}}};
  // The expected text shows the escapes: a leading space as \s, a backslash as \\, a newline as \n
  // and a carriage return as \r. A tab and an inner space stay literal, and groups are separated
  // by a blank line. Reading it back restores each value exactly, and text takes a group name as
  // its second argument.
  EXPECT_EQ(desktop_entry_file(groups),
            "[Desktop Entry]\nExec=\\sa\\\\b\\nc\td\\re f\nName=N\n\n[Desktop Action x]\nExec=y\n");
  const DesktopEntry entry = entry_of(desktop_entry_file(groups));
  EXPECT_EQ(entry.text("Exec"), " a\\b\nc\td\re f");
  EXPECT_EQ(entry.text("Exec", "Desktop Action x"), "y");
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
  EXPECT_EQ(entry_of(GetParam().text).text("Exec"), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryValue,
    testing::Values(
        ValueCase{"Plain", "[Desktop Entry]\nExec=/t\n", "/t"},
        ValueCase{"BlanksAroundEquals", "[Desktop Entry]\nExec = /t\n", "/t"},
        ValueCase{"TrailingBlanksKept", "[Desktop Entry]\nExec=/t  \n", "/t  "},
        ValueCase{"Crlf", "[Desktop Entry]\r\nName=T\r\nExec=/t\r\n", "/t"},
        ValueCase{"NoFinalNewline", "[Desktop Entry]\nExec=/t", "/t"},
        ValueCase{"CommentsAndBlankLines", "# x\n\n[Desktop Entry]\n# Exec=/no\nExec=/t\n", "/t"},
        ValueCase{"OtherGroupFirst", "[Desktop Action a]\nExec=/no\n[Desktop Entry]\nExec=/t\n",
                  "/t"},
        ValueCase{"OnlyInAnotherGroup", "[Desktop Entry]\nName=T\n[Desktop Action a]\nExec=/no\n",
                  std::nullopt},
        ValueCase{"LocalisedKeyIsAnother", "[Desktop Entry]\nExec[fr]=/no\n", std::nullopt},
        ValueCase{"LongerKeyIsAnother", "[Desktop Entry]\nExecute=/no\nExec=/t\n", "/t"},
        ValueCase{"KeyGivenTwiceKeepsTheLast", "[Desktop Entry]\nExec=/un\nExec=/deux\n", "/deux"},
        ValueCase{"Escapes", "[Desktop Entry]\nExec=\\s/a\\tb\\\\c\\nd\n", " /a\tb\\c\nd"},
        ValueCase{"UnknownEscapeKept", "[Desktop Entry]\nExec=\"/a\\\"b\"\n", "\"/a\\\"b\""},
        ValueCase{"NotUtf8", "[Desktop Entry]\nExec=/caf\xE9\n", std::nullopt},
        ValueCase{"VeryLongLine", "[Desktop Entry]\nExec=/" + std::string(100000, 'a') + "\n",
                  "/" + std::string(100000, 'a')}),
    test::CaseName());

struct RefusedCase {
  std::string name;
  std::string text;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedText : public testing::TestWithParam<RefusedCase> {};

// Each refusal must start with the fixed prefix, which is followed by the parser's own reason in
// parentheses.
TEST_P(RefusedText, IsNoEntryAndSaysWhy) {
  const std::expected<DesktopEntry, std::string> entry = DesktopEntry::read(GetParam().text);
  ASSERT_FALSE(entry);
  EXPECT_TRUE(entry.error().starts_with("l’entrée est illisible (")) << entry.error();
}

// The refused shapes are a line without =, a key before any group, an empty key and an unclosed
// group header. A bad line refuses the whole text even when a valid Exec follows.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedText,
    testing::Values(RefusedCase{"LineWithoutEquals", "[Desktop Entry]\njunk\nExec=outil\n"},
                    RefusedCase{"KeyBeforeTheFirstGroup", "Exec=outil\n[Desktop Entry]\n"},
                    RefusedCase{"EmptyKey", "[Desktop Entry]\n=x\n"},
                    RefusedCase{"UnclosedGroup", "[Desktop Entry\nExec=outil\n"}),
    test::CaseName());

TEST(DesktopEntryValues, BooleansListsAndNamesAsGlibReadsThem) {
  const DesktopEntry entry = entry_of(
      "[Desktop Entry]\nName=Tool\nName[fr]=Outil\nOnlyShowIn=GNOME;X\\;Y;;KDE\n"
      "NotShowIn=A\\\\;B;\nHidden=1\nX-Flag=true\nX-Off=0\nX-Word=yes\n");
  EXPECT_EQ(entry.french_text("Name"), "Outil");
  EXPECT_EQ(entry.text("Name"), "Tool");
  // list splits on ;, keeps \; as a literal semicolon and keeps an empty item, but a trailing ;
  // adds no empty item, so GNOME;X\;Y;;KDE gives four items.
  EXPECT_EQ(entry.list("OnlyShowIn"), (std::vector<std::string>{"GNOME", "X;Y", "", "KDE"}));
  EXPECT_EQ(entry.list("NotShowIn"), (std::vector<std::string>{"A\\", "B"}));
  EXPECT_EQ(entry.list("Missing"), std::nullopt);
  // flag accepts true, false, 1 and 0; any other word, such as yes, is no boolean and gives
  // nullopt.
  EXPECT_EQ(entry.flag("Hidden"), true);
  EXPECT_EQ(entry.flag("X-Flag"), true);
  EXPECT_EQ(entry.flag("X-Off"), false);
  EXPECT_EQ(entry.flag("X-Word"), std::nullopt) << "no boolean";
  EXPECT_EQ(entry.flag("Missing"), std::nullopt);
  EXPECT_EQ(entry.text("Missing"), std::nullopt);
  // french_text takes a fr or fr_FR translation and falls back to the untranslated value when only
  // other languages exist.
  EXPECT_EQ(entry_of("[Desktop Entry]\nName=Tool\nName[fr_FR]=Outil\n").french_text("Name"),
            "Outil");
  EXPECT_EQ(entry_of("[Desktop Entry]\nName=Tool\nName[de]=Werkzeug\n").french_text("Name"),
            "Tool");
  EXPECT_TRUE(entry_of("").has_group("Desktop Entry") == false);
}

struct SwitchCase {
  std::string name;
  std::string keys;
  bool off;
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << c.name;
}

class SessionSwitch : public testing::TestWithParam<SwitchCase> {};

// switched_off is true when Hidden reads as a true boolean, or when X-GNOME-Autostart-enabled is
// present and does not read as true. So yes counts as not hidden, yet it switches the entry off
// through the autostart key.
TEST_P(SessionSwitch, ReadsAsTheSessionReadsIt) {
  EXPECT_EQ(entry_of("[Desktop Entry]\n" + GetParam().keys).switched_off(), GetParam().off);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionSwitch,
    testing::Values(SwitchCase{"None", "", false}, SwitchCase{"HiddenTrue", "Hidden=true\n", true},
                    SwitchCase{"HiddenOne", "Hidden=1\n", true},
                    SwitchCase{"HiddenFalse", "Hidden=false\n", false},
                    SwitchCase{"HiddenWord", "Hidden=yes\n", false},
                    SwitchCase{"AutostartTrue", "X-GNOME-Autostart-enabled=true\n", false},
                    SwitchCase{"AutostartOne", "X-GNOME-Autostart-enabled=1\n", false},
                    SwitchCase{"AutostartFalse", "X-GNOME-Autostart-enabled=false\n", true},
                    SwitchCase{"AutostartWord", "X-GNOME-Autostart-enabled=yes\n", true}),
    test::CaseName());

struct LaunchCase {
  std::string name;
  std::string text;
  std::optional<std::string> refusal;
};

void PrintTo(const LaunchCase& c, std::ostream* out) {
  *out << c.name;
}

class LaunchRefusal : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchRefusal, SaysWhyTheSessionWouldNotStartTheEntry) {
  EXPECT_EQ(entry_of(GetParam().text).launch_refusal(), GetParam().refusal);
}

// launch_refusal is nullopt when the entry would start, either through Exec or
// DBusActivatable=true, and otherwise a sentence naming the problem. A missing program is named as
// written in the Exec value, %% included. When Exec cannot be split or is not UTF-8, GLib's own
// message is kept in parentheses.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchRefusal,
    testing::Values(
        LaunchCase{"Starts", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", std::nullopt},
        LaunchCase{"StartsThroughTheBus",
                   "[Desktop Entry]\nType=Application\nDBusActivatable=true\n", std::nullopt},
        LaunchCase{"OtherGroupFirst", "[X]\nA=b\n[Desktop Entry]\nType=Application\nExec=sh\n",
                   "l’entrée ne commence pas par le groupe [Desktop Entry]"},
        LaunchCase{"NoType", "[Desktop Entry]\nExec=sh\n", "son type n’est pas Application"},
        LaunchCase{"TryExecMissing",
                   "[Desktop Entry]\nType=Application\nTryExec=/nonexistent/t\nExec=sh\n",
                   "le programme « /nonexistent/t » de TryExec est introuvable"},
        LaunchCase{"ExecProgramMissing",
                   "[Desktop Entry]\nType=Application\nExec=/nonexistent/x -a\n",
                   "le programme « /nonexistent/x » est introuvable"},
        LaunchCase{"PercentInTheProgram",
                   "[Desktop Entry]\nType=Application\nExec=/nonexistent/100%%/x\n",
                   "le programme « /nonexistent/100%%/x » est introuvable"},
        LaunchCase{"ExecCannotBeSplit", "[Desktop Entry]\nType=Application\nExec=sh \"a\n",
                   "la ligne Exec est illisible (Text ended before matching quote was found for "
                   "\". (The text was “sh \"a”))"},
        LaunchCase{"ExecNotUtf8", "[Desktop Entry]\nType=Application\nExec=/opt/caf\xE9\n",
                   "la ligne Exec est illisible (Key file contains key “Exec” with value "
                   "“/opt/caf\xEF\xBF\xBD” which is not UTF-8)"},
        LaunchCase{"NoExec", "[Desktop Entry]\nType=Application\nName=x\n",
                   "l’entrée ne nomme aucun programme (Exec)"}),
    test::CaseName());

struct WriteCase {
  std::string name;
  std::string text;
  std::string written;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

class DesktopEntryWriting : public testing::TestWithParam<WriteCase> {};

// set_flag with true writes a single Hidden=true line into the Desktop Entry group, and file_text
// renders the whole file.
TEST_P(DesktopEntryWriting, SetsOneKeyAndKeepsTheOthers) {
  DesktopEntry entry = entry_of(GetParam().text);
  entry.set_flag("Hidden", true);
  EXPECT_EQ(entry.file_text(), GetParam().written);
}

// An existing Hidden line is rewritten in place, normalised to Hidden=true with a plain newline;
// otherwise the line is appended at the end of the Desktop Entry group, not the file. Comments,
// translations and other groups are kept. The written text puts a blank line before each group
// that follows other lines, and creates the group when the text has none.
INSTANTIATE_TEST_SUITE_P(
    Texts, DesktopEntryWriting,
    testing::Values(
        WriteCase{"Replaced", "[Desktop Entry]\nHidden = false\r\nExec=a\n",
                  "[Desktop Entry]\nHidden=true\nExec=a\n"},
        WriteCase{"AddedAtTheGroupsEnd",
                  "[Desktop Entry]\nExec=a\n[Desktop Action B]\nHidden=false\n",
                  "[Desktop Entry]\nExec=a\nHidden=true\n\n[Desktop Action B]\nHidden=false\n"},
        WriteCase{"CommentsKept", "# x\n[Desktop Entry]\n# y\nExec=a\n",
                  "# x\n\n[Desktop Entry]\n# y\nExec=a\nHidden=true\n"},
        WriteCase{"TranslationsKept", "[Desktop Entry]\nName=A\nName[de]=B\n",
                  "[Desktop Entry]\nName=A\nName[de]=B\nHidden=true\n"},
        WriteCase{"AddedAfterALastLineWithoutNewline", "[Desktop Entry]\nExec=a",
                  "[Desktop Entry]\nExec=a\nHidden=true\n"},
        WriteCase{"GroupAddedWhenMissing", "", "[Desktop Entry]\nHidden=true\n"}),
    test::CaseName());

}  // namespace
}  // namespace talvo::platform
