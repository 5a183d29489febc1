/*
 * Tests program_name, which names a process after the script its interpreter runs, as "script
 * (interpreter)", and otherwise after its executable. A table covers Python, Perl, Ruby, Node,
 * Java and shells, with options that take a value, bundled flags, inline code and "--". A second
 * test asks a real perl which script each bundle makes it run, and a last one checks
 * shown_command_line.
 */
#include "platform/proc/program_name.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/run/process_runner.h"

namespace talvo::platform {
namespace {

// executable is the process's executable name, and command_line includes argv[0].
struct NameCase {
  std::string name;
  std::string executable;
  std::vector<std::string> command_line;
  std::string program;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgramNames : public testing::TestWithParam<NameCase> {};

// Drops the newlines and NUL bytes that perl's output may end with; -l0 ends each print with a NUL
// and -l with a newline.
std::string_view trim_line_end(std::string_view text) {
  while (text.ends_with('\n') || text.ends_with('\0')) text.remove_suffix(1);
  return text;
}

TEST_P(ProgramNames, NameTheScriptAnInterpreterRuns) {
  EXPECT_EQ(program_name(GetParam().executable, GetParam().command_line), GetParam().program);
}

// The bundles follow perl's own parsing. -ie is -i with the suffix "e", not -e, and -CSDE,
// -MEnglish and -Ilib/e take the rest as a value. In -0xEe both E and e are hex digits. -de0, -lne
// and -0777ne end in e, so the next text is code. A script named after "--" may start with a dash.
// "dir/" has no file name, and "pythonic-tool" is not matched as an interpreter by its prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramNames,
    testing::Values(
        NameCase{"Plain", "firefox-esr", {"/usr/lib/firefox-esr/firefox-esr", "-P"}, "firefox-esr"},
        NameCase{"PythonScript",
                 "python3.11",
                 {"/usr/bin/python3", "/home/u/bin/backup.py", "--all"},
                 "backup.py (python3.11)"},
        NameCase{"PythonByShebangThroughEnv",
                 "python3.11",
                 {"python3", "./sync.py"},
                 "sync.py (python3.11)"},
        NameCase{"PythonOptionsBeforeTheScript",
                 "python3.11",
                 {"python3", "-u", "-W", "ignore", "-Xdev", "job.py"},
                 "job.py (python3.11)"},
        NameCase{"PythonCode", "python3.11", {"python3", "-c", "print(1)"}, "python3.11"},
        NameCase{"PythonBundledCode", "python3.11", {"python3", "-Bc", "x.py"}, "python3.11"},
        NameCase{"PythonModule", "python3.11", {"python3", "-m", "http.server"}, "python3.11"},
        NameCase{"PythonInteractive", "python3.11", {"python3"}, "python3.11"},
        NameCase{"PythonStandardInput", "python3.11", {"python3", "-", "x.py"}, "python3.11"},
        NameCase{"PerlScript", "perl", {"perl", "-w", "-I", "lib", "tool.pl"}, "tool.pl (perl)"},
        NameCase{"PerlAttachedValue", "perl", {"perl", "-Iperl5/lib", "t.pl"}, "t.pl (perl)"},
        NameCase{"PerlOneLiner", "perl", {"perl", "-ne", "print", "f.txt"}, "perl"},
        // Perl's own reading of each bundle: the script it runs, or code.
        NameCase{"PerlInPlaceSuffix", "perl", {"perl", "-i.bak", "script.pl"}, "script.pl (perl)"},
        NameCase{"PerlInPlaceSuffixE", "perl", {"perl", "-ie", "script.pl"}, "script.pl (perl)"},
        NameCase{
            "PerlDebuggerModule", "perl", {"perl", "-d:Trace", "script.pl"}, "script.pl (perl)"},
        NameCase{
            "PerlTracedDebugger", "perl", {"perl", "-dt:Trace", "script.pl"}, "script.pl (perl)"},
        NameCase{"PerlDebuggerThenCode", "perl", {"perl", "-de0"}, "perl"},
        NameCase{"PerlUnicodeFlags", "perl", {"perl", "-CSDE", "script.pl"}, "script.pl (perl)"},
        NameCase{
            "PerlModuleNamedE", "perl", {"perl", "-MEnglish", "script.pl"}, "script.pl (perl)"},
        NameCase{"PerlFolderNamedE", "perl", {"perl", "-Ilib/e", "script.pl"}, "script.pl (perl)"},
        NameCase{"PerlLineEndsThenCode", "perl", {"perl", "-lne", "print"}, "perl"},
        NameCase{"PerlRecordSeparatorThenCode", "perl", {"perl", "-0777ne", "print"}, "perl"},
        NameCase{"PerlHexSeparator", "perl", {"perl", "-0xEe", "script.pl"}, "script.pl (perl)"},
        NameCase{"PerlCodeAlone", "perl", {"perl", "-E", "say 1", "x.pl"}, "perl"},
        NameCase{"PerlWarningsBundle", "perl", {"perl", "-wT", "script.pl"}, "script.pl (perl)"},
        NameCase{"RubyScript", "ruby3.1", {"ruby", "-r", "json", "app.rb"}, "app.rb (ruby3.1)"},
        NameCase{"NodeScript",
                 "node",
                 {"node", "--require", "ts-node/register", "/srv/a/server.js"},
                 "server.js (node)"},
        NameCase{"NodeEval", "node", {"node", "-e", "1"}, "node"},
        NameCase{"JavaJar",
                 "java",
                 {"java", "-Xmx1g", "-jar", "/opt/app/app.jar", "run"},
                 "app.jar (java)"},
        NameCase{"JavaClass", "java", {"java", "-cp", "x", "Main"}, "java"},
        NameCase{"BashScript", "bash", {"/bin/bash", "./deploy.sh", "prod"}, "deploy.sh (bash)"},
        NameCase{"BashLogin", "bash", {"-bash"}, "bash"},
        NameCase{"BashInteractive", "bash", {"bash", "-i"}, "bash"},
        NameCase{"ShCommand", "dash", {"sh", "-ec", "make"}, "dash"},
        NameCase{"ShellOptionValue", "bash", {"bash", "-o", "pipefail", "run.sh"}, "run.sh (bash)"},
        NameCase{"ZshEndOfOptions", "zsh", {"zsh", "--", "-odd.zsh"}, "-odd.zsh (zsh)"},
        NameCase{"NoArguments", "python3.11", {}, "python3.11"},
        NameCase{"NotAnInterpreter", "pythonic-tool", {"pythonic-tool", "x"}, "pythonic-tool"},
        NameCase{"VersionedPerl", "perl5.36.0", {"perl", "a.pl"}, "a.pl (perl5.36.0)"},
        NameCase{"ScriptNamedByFolder", "python3.11", {"python3", "dir/"}, "python3.11"}),
    test::CaseName());

// The peer's own answer: perl run with each bundle tells in $0 the script it
// runs ("-e" for code), and the program names that script, or perl alone.
TEST(ProgramNames, NameTheScriptPerlItselfRuns) {
  // The script prints $0, which perl sets to the script it runs, or to "-e" when it runs inline
  // code.
  const test::TempFolder folder;
  const std::string script = folder.write("script.pl", "print $0;\n").native();
  const std::vector<std::vector<std::string>> options = {
      {"-i.bak"},    {"-ie"},     {"-CSDE"},
      {"-MEnglish"}, {"-Ilib/e"}, {"-wT"},
      {"-0xEe"},     {"-l0w"},    {"-lne", "print $0; last"}};
  for (const std::vector<std::string>& bundle : options) {
    std::vector<std::string> arguments = bundle;
    arguments.push_back(script);
    // A missing or unstartable perl skips the whole test instead of failing it.
    const auto ran = run_process("perl", arguments, std::chrono::seconds(60));
    if (!ran) GTEST_SKIP() << "perl: " << ran.error();
    ASSERT_EQ(ran->exit_code, 0) << bundle[0] << ": " << ran->standard_error;
    // For the "-lne" bundle, the code prints $0 itself and stops, so its output is "-e".
    const std::string runs(trim_line_end(ran->standard_output));
    // program_name expects argv[0] first, so "perl" is put in front only after the run.
    arguments.insert(arguments.begin(), "perl");
    // perl's answer gives the expected name: bare "perl" for code, else the file name of $0 with "
    // (perl)".
    EXPECT_EQ(program_name("perl", arguments),
              runs == "-e" ? "perl" : std::filesystem::path(runs).filename().native() + " (perl)")
        << bundle[0] << " runs " << runs;
  }
}

// With an empty command line the name is shown alone; otherwise the arguments are joined with
// single spaces.
TEST(ShownCommandLine, JoinsTheArgumentsOrGivesTheName) {
  ProcessInfo process;
  process.name = "python3.11";
  EXPECT_EQ(shown_command_line(process), "python3.11");
  process.command_line = {"/usr/bin/python3", "backup.py", "--all"};
  EXPECT_EQ(shown_command_line(process), "/usr/bin/python3 backup.py --all");
}

}  // namespace
}  // namespace talvo::platform
