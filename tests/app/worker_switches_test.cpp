/*
 * Checks how read_start_switches turns a command line into a start kind, rendered by describe as
 * one string so each table row compares text. The rows show that --elevated-clean wins over
 * --usb-protect and --svc-action wins over --logon wherever they stand. They also show that
 * switches match case-sensitively. The file also checks that autostart_is_off depends on a marker
 * file under LOCALAPPDATA, and how format_argument_list escapes arguments.
 */
#include "app/worker_switches.h"

#include <gtest/gtest.h>

#include "app/launch_arguments.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "shell/autostart_marker.h"

namespace talvo {
namespace {

// The start read from the switches, in words: "worker clean [C:\r.json]",
// "exit 2", "logon", "resident".
std::string describe(const StartKind& start) {
  // A worker start becomes "worker <kind> [<arguments joined by |>]". For example, kind clean with
  // the one argument C:\r.json gives "worker clean [C:\r.json]", and no arguments gives "[]".
  if (const auto* worker = std::get_if<WorkerStart>(&start)) {
    // Indexed by the kind's integer value, so this order must follow the enum's order, and a new
    // kind needs a name here.
    static const char* const kNames[] = {"clean", "usb", "service"};
    std::string text = std::string("worker ") + kNames[static_cast<int>(worker->kind)] + " [";
    for (std::size_t i = 0; i < worker->arguments.size(); ++i) {
      // The bar goes before every argument but the first, so {"on", "E:"} gives "on|E:".
      text += (i > 0 ? "|" : "") + worker->arguments[i];
    }
    return text + "]";
  }
  if (const auto* exit = std::get_if<ExitStart>(&start))
    return "exit " + std::to_string(exit->code);
  if (std::holds_alternative<LogonStart>(start)) return "logon";
  // Any start that is neither a worker, an exit nor a logon.
  return "resident";
}

// The arguments include the program name first. The start is the describe text expected from them.
struct SwitchCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string start;
};

// Makes gtest print only the case name rather than the whole struct.
void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << c.name;
}

class StartSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(StartSwitches, AreTestedInTheirOrderWhereverTheyStand) {
  EXPECT_EQ(describe(read_start_switches(GetParam().arguments)), GetParam().start);
}

// CleanerLast expects exit 2 when --elevated-clean has no path after it. UsbWithTooFewArguments
// shows --usb-protect still takes whatever follows, even one argument.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartSwitches,
    testing::Values(
        SwitchCase{"CleanerBeforeUsbWhateverTheOrder",
                   {"talvo", "--usb-protect", "on", "X", "--elevated-clean", "C:\\r.json"},
                   "worker clean [C:\\r.json]"},
        SwitchCase{"CleanerKeepsEveryArgumentAsGiven",
                   {"talvo", "--elevated-clean", "\"/tmp/a b/r.json\"", "HOME=/home/zoé"},
                   "worker clean [\"/tmp/a b/r.json\"|HOME=/home/zoé]"},
        SwitchCase{"CleanerLast", {"talvo", "--elevated-clean"}, "exit 2"},
        SwitchCase{"UsbWithTooFewArguments", {"talvo", "--usb-protect", "on"}, "worker usb [on]"},
        SwitchCase{"Usb",
                   {"talvo", "--usb-protect", "on", "\"C:\\u.json\"", "E:"},
                   "worker usb [on|\"C:\\u.json\"|E:]"},
        SwitchCase{"ServiceWithNothing", {"talvo", "--svc-action"}, "worker service []"},
        SwitchCase{"ServiceBeforeLogon",
                   {"talvo", "--logon", "--svc-action", "r.json", "stop"},
                   "worker service [r.json|stop]"},
        SwitchCase{"Logon", {"talvo", "--minimized", "--logon"}, "logon"},
        SwitchCase{"OtherCaseIsNoSwitch", {"talvo", "--Elevated-Clean", "x"}, "resident"},
        SwitchCase{"Nothing", {"talvo"}, "resident"}),
    test::CaseName());

// LOCALAPPDATA points at an empty temporary folder, so the result is false before
// TALVO/.autostart_off is written and true after.
TEST(AutostartMarker, OffOnlyWithTheMarker) {
  test::TempFolder root;
  test::ScopedEnvironment local("LOCALAPPDATA", root.path().string());
  EXPECT_FALSE(autostart_is_off());
  root.write("TALVO/.autostart_off", "1");
  EXPECT_TRUE(autostart_is_off());
}

TEST(LaunchLine, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(format_argument_list({"--scan", "D:\\x"}), R"(["--scan", "D:\\x"])");
  EXPECT_EQ(format_argument_list({"a\tb\r\n", std::string("c\x1b\x7f", 3), "\"q\""}),
            R"(["a\tb\r\n", "c\u{1b}\u{7f}", "\"q\""])");
  EXPECT_EQ(format_argument_list({}), "[]");
}

}  // namespace
}  // namespace talvo
