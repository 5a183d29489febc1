/*
 * Tests the process runner. run_process returns each output and the exit code, run_hidden joins
 * the outputs and ignores the exit code, and run_system_program looks only in the system's program
 * folders. standin_ makes programs that answer with set bytes, a code or a delay, and it records
 * each call. describe writes an outcome as ok: or failed: followed by its text. The cases cover
 * output decoding, argument passing, where programs are looked for, the time limit, how a child is
 * started and ended, and concurrent calls.
 */
#include "platform/run/process_runner.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using test::describe;

// The bytes that each undecodable input byte becomes in the output.
const std::string kReplacement = "\xEF\xBF\xBD";

class ProcessRunner : public testing::Test {
 protected:
  test::Standin standin_;
};

TEST_F(ProcessRunner, DecodesUtf8AndReplacesInvalidBytes) {
  standin_.answer("attrib", {.stdout_bytes = "été caf\xE9 ", .stderr_bytes = "\xFF\xC3"});
  // \xE9 before a space and the lone \xFF each become one replacement. \xC3 at the very end,
  // missing the byte it needs, becomes another.
  EXPECT_EQ(describe(run_hidden("attrib", {})),
            "ok:été caf" + kReplacement + " " + kReplacement + kReplacement);
}

TEST_F(ProcessRunner, DrainsAMebibyteOnBothPipesAtOnce) {
  // A mebibyte on each pipe is more than a pipe holds, so a runner that read one pipe to its end
  // first would leave the child blocked writing the other.
  std::string output(1 << 20, '\0');
  std::string error(1 << 20, '\0');
  // Different patterns on the two pipes show any mix-up between them.
  for (std::size_t i = 0; i < output.size(); ++i) {
    output[i] = static_cast<char>('a' + i % 26);
    error[i] = static_cast<char>('0' + i % 10);
  }
  standin_.answer("cmd", {.stdout_bytes = output, .stderr_bytes = error, .exit_code = 1});

  const auto result = run_process("cmd", {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_code, 1);
  // EXPECT_TRUE with only the size streamed keeps a failure from printing a mebibyte of text.
  EXPECT_TRUE(result->standard_output == output) << result->standard_output.size();
  EXPECT_TRUE(result->standard_error == error) << result->standard_error.size();
}

struct HiddenCase {
  const char* name;
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code;
  std::string expected;
};

void PrintTo(const HiddenCase& c, std::ostream* out) {
  *out << c.name;
}

class RunHidden : public ProcessRunner, public testing::WithParamInterface<HiddenCase> {};

TEST_P(RunHidden, JoinsOutputsAndIgnoresTheExitCode) {
  const HiddenCase& c = GetParam();
  standin_.answer(
      "DISM",
      {.stdout_bytes = c.stdout_bytes, .stderr_bytes = c.stderr_bytes, .exit_code = c.exit_code});
  EXPECT_EQ(describe(run_hidden("DISM", {"/Online"})), "ok:" + c.expected);
}

// stdout comes first and stderr right after it, with no separator, and exit code 87 still
// succeeds. A stderr of only spaces, line ends and a no-break space is dropped, while one with
// text is kept untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, RunHidden,
    testing::Values(HiddenCase{"no_separator", "out\n", "err\n", 0, "out\nerr\n"},
                    HiddenCase{"error_exit_still_succeeds", "out", "err", 87, "outerr"},
                    HiddenCase{"blank_stderr_dropped", "out ", " \r\n\u00A0", 1, "out "},
                    HiddenCase{"stderr_kept_untrimmed", "", "  err \n", 0, "  err \n"},
                    HiddenCase{"no_output", "", "", 0, ""}),
    test::CaseName());

TEST_F(ProcessRunner, PassesArgumentsByteExactAndInOrder) {
  // An empty string, spaces, quotes, a newline and a tab, backslashes and bytes that are not UTF-8
  // must all arrive unchanged and in order.
  const std::vector<std::string> first = {"/c",     "",     "a b", "say \"hi\"\n\t'x' $y",
                                          "\\\"\\", "é\xFF"};
  const std::vector<std::string> second = {"second"};
  ASSERT_TRUE(run_hidden("cmd", first));
  ASSERT_TRUE(run_hidden("cmd", second));
  EXPECT_EQ(standin_.calls("cmd"), (std::vector{first, second}));
}

TEST_F(ProcessRunner, RefusesAnArgumentThatCannotArriveWhole) {
  // A NUL byte cannot pass through exec's C-string arguments, so the call fails with EINVAL before
  // any child starts.
  EXPECT_EQ(describe(run_hidden("cmd", {std::string("a\0b", 3)})),
            "failed:" + os_error_text(EINVAL));
  EXPECT_TRUE(standin_.calls("cmd").empty());
}

TEST_F(ProcessRunner, UsesAnAbsolutePathAsGiven) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path("PATH", empty.path().string());
  EXPECT_EQ(describe(run_hidden((standin_.program_folder() / "sfc").string(), {"/scannow"})),
            "ok:");
  EXPECT_EQ(standin_.calls("sfc"), (std::vector<std::vector<std::string>>{{"/scannow"}}));
  // An absolute path is not looked up on PATH, so a missing file gives ENOENT rather than program
  // not found.
  EXPECT_EQ(describe(run_hidden((empty / "sfc").string(), {})), "failed:" + os_error_text(ENOENT));
}

TEST_F(ProcessRunner, ReportsAMissingProgram) {
  EXPECT_EQ(describe(run_hidden("talvo-no-such-program", {})), "failed:program not found");
  const test::ScopedEnvironment path("PATH", std::nullopt);
  EXPECT_EQ(describe(run_hidden("attrib", {})), "failed:program not found");
}

TEST_F(ProcessRunner, NeverLooksInTheExecutablesOwnFolder) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  // PATH names the folder of this test program, and that folder is skipped even so.
  const test::ScopedEnvironment path("PATH", self.parent_path().string());
  // If it were found, it would only list its tests.
  EXPECT_EQ(describe(run_hidden(self.filename().string(), {"--gtest_list_tests"})),
            "failed:program not found");
}

class ScopedWorkingFolder {
 public:
  // Changes the process's working folder until destruction; copying is deleted so the old folder
  // is put back only once.
  explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
  ~ScopedWorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

struct WorkingFolderCase {
  const char* name;
  std::string path;  // "{here}": the working folder; "{link}": a link to it
};

void PrintTo(const WorkingFolderCase& c, std::ostream* out) {
  *out << c.name;
}

class NeverLooksInTheWorkingFolder : public ProcessRunner,
                                     public testing::WithParamInterface<WorkingFolderCase> {};

TEST_P(NeverLooksInTheWorkingFolder, WhateverPathSays) {
  const test::TempFolder here;
  const test::TempFolder elsewhere;
  fs::create_directory(here / "sub");
  fs::create_symlink(standin_.program_folder() / "powershell", here / "powershell");
  fs::create_symlink(standin_.program_folder() / "powershell", here / "sub" / "powershell");
  // The working folder is reachable as itself, through sub and through a link elsewhere, so every
  // PATH form in the table can point at it.
  fs::create_directory_symlink(here.path(), elsewhere / "link");

  std::string path = GetParam().path;
  if (path == "{here}") path = here.path().string();
  if (path == "{link}") path = (elsewhere / "link").string();
  const test::ScopedEnvironment scoped_path("PATH", path);
  const ScopedWorkingFolder working(here.path());

  // Neither a bare name, nor ./, nor a path inside the working folder is run, whatever PATH holds.
  EXPECT_EQ(describe(run_hidden("powershell", {})), "failed:program not found");
  EXPECT_EQ(describe(run_hidden("./powershell", {})), "failed:program not found");
  EXPECT_EQ(describe(run_hidden("sub/powershell", {})), "failed:program not found");
  EXPECT_TRUE(standin_.calls("powershell").empty());
}

// All of these must fail: an empty PATH, empty entries (which execvp reads as the working folder),
// ".", a relative entry, the working folder's absolute path and a link to it.
INSTANTIATE_TEST_SUITE_P(Table, NeverLooksInTheWorkingFolder,
                         testing::Values(WorkingFolderCase{"empty", ""},
                                         WorkingFolderCase{"empty_entries", "::"},
                                         WorkingFolderCase{"dot", "."},
                                         WorkingFolderCase{"relative", "sub"},
                                         WorkingFolderCase{"absolute", "{here}"},
                                         WorkingFolderCase{"through_a_link", "{link}"}),
                         test::CaseName());

TEST_F(ProcessRunner, KillsAChildThatOutlivesTheTimeLimit) {
  standin_.answer("sfc", {.stdout_bytes = "late", .sleep_seconds = 600});
  // The child sleeps 600 s, so at the 1 s limit it is killed, and the message names the limit
  // instead of returning the output.
  EXPECT_EQ(describe(run_hidden("sfc", {}, std::chrono::seconds(1))),
            "failed:Délai d’exécution dépassé (1 s)");
}

// The state letter of a process, as the process table reads it; 0 once it is gone.
char process_state(const std::string& pid) {
  const std::optional<StatFields> fields =
      parse_stat_line(test::read_file(fs::path("/proc") / pid / "stat"));
  return fields ? fields->state : 0;
}

// SIGKILL takes effect a moment after it is sent; a zombie has ended.
bool has_ended(const std::string& pid) {
  const char state = process_state(pid);
  return state == 0 || state == 'Z';
}

TEST(ProcessRunnerTimeLimit, EndsTheGroupOfAChildThatOutlivesIt) {
  const test::TempFolder folder;
  const fs::path pid_file = folder / "pid";
  // sh's $1 is pid_file, since the word before it fills $0. The background sleep's id is written
  // there and sh waits for it, so only ending the whole process group ends the sleep too.
  EXPECT_EQ(
      describe(run_hidden("sh", {"-c", "sleep 100000 & echo $! > \"$1\"; wait", "sh", pid_file},
                          std::chrono::seconds(1))),
      "failed:Délai d’exécution dépassé (1 s)");
  // stoi and then to_string drop the line feed that echo left.
  const std::string pid = std::to_string(std::stoi(test::read_file(pid_file)));
  const bool ended = test::eventually([&] { return has_ended(pid); });
  EXPECT_TRUE(ended) << "sleep " << pid << " survived";
  // Kills the sleep if it survived, so it does not outlive the test.
  if (!ended) run_hidden("sh", {"-c", "kill -9 " + pid});
}

// A program started and not waited for (as `cmd /C start` does) keeps the
// pipes open: the call still ends with its child, and the other runs on.
TEST(ProcessRunnerEnd, EndsWithTheChildThoughAProcessItLeftHoldsThePipes) {
  const test::TempFolder folder;
  const fs::path pid_file = folder / "pid";
  // echo is the shell's last command, so sh exits while the background sleep still holds copies of
  // both pipes.
  EXPECT_EQ(describe(run_hidden(
                "sh", {"-c", "sleep 100000 & echo $! > \"$1\"; echo started", "sh", pid_file})),
            "ok:started\n");
  const std::string pid = std::to_string(std::stoi(test::read_file(pid_file)));
  // The sleep is still running after the call has returned.
  EXPECT_NE(process_state(pid), 0);
  run_hidden("sh", {"-c", "kill -9 " + pid});
  EXPECT_TRUE(test::eventually([&] { return has_ended(pid); }));
}

// Everything the child wrote before it ended arrives, however much it was.
TEST(ProcessRunnerEnd, KeepsAllOutputWrittenJustBeforeTheChildEnds) {
  // The 3,000,000 bytes on stdout and 200,000 on stderr are written just before exit, and all of
  // them must be read after the child ends.
  const auto output =
      run_process("sh", {"-c", "head -c 3000000 /dev/zero; head -c 200000 /dev/zero >&2"});
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->standard_output.size(), 3000000u);
  EXPECT_EQ(output->standard_error.size(), 200000u);
}

struct ChildSetupCase {
  const char* name;
  std::string script;
  std::string expected;
};

void PrintTo(const ChildSetupCase& c, std::ostream* out) {
  *out << c.name;
}

class ChildSetup : public testing::TestWithParam<ChildSetupCase> {};

TEST_P(ChildSetup, StartsTheChildClean) {
  // Ignored signals survive exec unless the runner resets them.
  const auto previous = std::signal(SIGUSR1, SIG_IGN);
  const auto outcome = run_hidden("sh", {"-c", GetParam().script});
  std::signal(SIGUSR1, previous);
  EXPECT_EQ(describe(outcome), "ok:" + GetParam().expected);
}

// cat on a null stdin reads end of file at once. ls shows only 0, 1 and 2 besides 3, the folder ls
// opens to list. Field 5 of /proc/$$/stat, the process group, equals $$, so the shell leads its
// own group. The SigIgn mask over signals 1 to 31, which includes the ignored SIGUSR1, must be
// empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ChildSetup,
    testing::Values(
        ChildSetupCase{"stdin_is_null", "exec cat", ""},
        ChildSetupCase{"only_standard_streams", "exec ls /proc/self/fd", "0\n1\n2\n3\n"},
        ChildSetupCase{"own_process_group",
                       "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own", "own\n"},
        // Signals 1 to 31; glibc's spawn leaves its own two internal ones ignored.
        ChildSetupCase{"signals_reset",
                       "m=$(sed -n 's/^SigIgn:\t*//p' /proc/self/status);"
                       "[ $((0x$m & 0x7fffffff)) -eq 0 ] && echo reset",
                       "reset\n"}),
    test::CaseName());

TEST_F(ProcessRunner, RunsManyChildrenAtOnce) {
  constexpr int kCount = 8;
  for (int i = 0; i < kCount; ++i) {
    // match ties each answer to its own argument, so crossed output between concurrent calls shows
    // up as a wrong answer.
    standin_.answer("attrib", {.stdout_bytes = "answer " + std::to_string(i),
                               .match = "call-" + std::to_string(i) + "."});
  }
  std::vector<std::string> results(kCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCount; ++i) {
    // Each thread writes only its own slot, so results needs no lock.
    threads.emplace_back([&results, i] {
      results[i] = describe(run_hidden("attrib", {"call-" + std::to_string(i) + "."}));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(results[i], "ok:answer " + std::to_string(i));
}

// A system program is taken from the system's folders only: a stand-in
// first on PATH, a path with a folder part or a name the folders lack is
// never run.
struct SystemProgramCase {
  std::string name;
  std::string program;
  bool in_system_folder;
  std::string outcome;
};

class SystemProgram : public ProcessRunner,
                      public testing::WithParamInterface<SystemProgramCase> {};

TEST_P(SystemProgram, IsRunOnlyFromTheSystemFolders) {
  const test::TempFolder system_folder;
  if (GetParam().in_system_folder) {
    fs::create_symlink(standin_.program_folder() / "attrib", system_folder / "attrib");
  }
  // The system folders become system_folder alone for this test, and attrib is there only in the
  // cases that put a link to it.
  const test::ScopedSystemProgramFolders folders({system_folder.path()});
  standin_.answer("attrib", {.stdout_bytes = "réponse"});

  std::string program = GetParam().program;
  if (program == "{standin}") program = (standin_.program_folder() / "attrib").string();
  const auto ran = run_system_program(program, {});
  EXPECT_EQ(ran ? "ok:" + ran->standard_output : "failed:" + ran.error(), GetParam().outcome);
  // A run that succeeded must have made exactly one call, and a refusal must have made none.
  EXPECT_EQ(standin_.calls("attrib").size(), GetParam().outcome.starts_with("ok:") ? 1u : 0u);
}

const std::string kNotThere =
    "failed:introuvable dans les dossiers du système (/usr/bin, /usr/sbin, /bin, /sbin)";

INSTANTIATE_TEST_SUITE_P(
    Table, SystemProgram,
    testing::Values(SystemProgramCase{"InItsFolder", "attrib", true, "ok:réponse"},
                    SystemProgramCase{"OnlyOnPath", "attrib", false, kNotThere},
                    SystemProgramCase{"AbsolutePathOnPath", "{standin}", true, kNotThere},
                    SystemProgramCase{"RelativePath", "bin/attrib", true, kNotThere},
                    SystemProgramCase{"Empty", "", true, kNotThere}),
    test::CaseName());

}  // namespace
}  // namespace talvo::platform
