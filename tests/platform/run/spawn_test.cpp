/*
 * Tests for spawn. A refused start must report the OS error text and leave no child and no extra
 * open descriptor. Each output target kind must lead the child's descriptors 1 and 2 where the
 * options say, which the child checks by reading the /proc links of its own descriptors. Piped
 * output and exit codes come back to the caller, and an appended file gathers both streams. The
 * child inherits only descriptors 0 to 2, and a pidfd for the child is handed back. Shared helpers
 * read a pipe to its end, reap a child and count this process's descriptors.
 */
#include "platform/run/spawn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/child_processes.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"
#include "platform/run/child_exit.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using Kind = OutputTarget::Kind;

// Reads until read returns 0 or fails, retrying on EINTR. A real error ends the loop like end of
// file and returns what was gathered. It returns only once every write end is closed, so it waits
// for the child to stop writing.
std::string read_to_end(const Descriptor& pipe) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// The exit code once the child has ended.
int reap(const SpawnedChild& child) {
  // A failed reap is a non-fatal test failure that yields -1, so the caller's comparison with the
  // expected exit code fails too instead of throwing from value().
  const std::expected<int, std::string> exit_code = reap_child(child.pid);
  EXPECT_TRUE(exit_code) << exit_code.error();
  return exit_code.value_or(-1);
}

// The iterator opens /proc/self/fd itself and that descriptor shows up in its own listing, but it
// does so in every count, so two counts still compare evenly.
std::size_t open_descriptor_count() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Both output streams are piped, so a start creates pipes that a refused start has to close again.
const SpawnOptions kBothPiped{.output = OutputTarget::pipe(), .error = OutputTarget::pipe()};

// expected_error is an errno value, and the refusal text must equal os_error_text of it.
struct RefusedCase {
  const char* name;
  std::string program;  // "{missing}", "{folder}", "{plain_file}": in the test's folder
  std::vector<std::string> arguments;
  int expected_error;
};

// GoogleTest uses this to print the parameter in messages and names as just the case name.
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class SpawnRefusal : public testing::TestWithParam<RefusedCase> {};

TEST_P(SpawnRefusal, ReportsWhyNothingStartedAndLeavesNothingOpen) {
  const test::TempFolder folder;
  // The content is a valid shell script, but mode 0644 has no execute bit, so starting it must
  // fail with EACCES rather than run it.
  const fs::path plain_file = folder.write("plain_file", "#!/bin/sh\necho ran\n");
  ASSERT_EQ(::chmod(plain_file.c_str(), 0644), 0);
  std::string program = GetParam().program;
  // A "{name}" placeholder loses its braces and is put in the test's folder, so "{missing}"
  // becomes folder/missing.
  if (program.starts_with('{')) program = (folder / program.substr(1, program.size() - 2)).string();
  // Of the table's programs only the "{folder}" one ends with "folder". It is made a directory so
  // exec meets a folder.
  if (program.ends_with("folder")) fs::create_directory(program);

  // Counted after the file and folder exist, so only descriptors left behind by spawn can change
  // the count.
  const std::size_t open_before = open_descriptor_count();
  const auto child = spawn(program, GetParam().arguments, kBothPiped);
  // The message reads child->pid only when the assertion fails, that is when a child was started.
  ASSERT_FALSE(child) << "started " << child->pid;
  EXPECT_EQ(child.error(), os_error_text(GetParam().expected_error));
  EXPECT_TRUE(test::own_children().empty());
  EXPECT_EQ(open_descriptor_count(), open_before);
}

// A folder and a file without execute permission both give EACCES. A NUL byte cannot pass through
// exec's C strings, so both NUL cases expect EINVAL. Giving the length, 3 and 9, keeps the
// embedded NUL in each string.
INSTANTIATE_TEST_SUITE_P(
    Table, SpawnRefusal,
    testing::Values(RefusedCase{"missing", "{missing}", {}, ENOENT},
                    RefusedCase{"a_folder", "{folder}", {}, EACCES},
                    RefusedCase{"not_executable", "{plain_file}", {}, EACCES},
                    RefusedCase{"nul_in_argument", "/bin/sh", {std::string("a\0b", 3)}, EINVAL},
                    RefusedCase{"nul_in_program", std::string("/bin/sh\0x", 9), {}, EINVAL}),
    test::CaseName());

struct StreamCase {
  const char* name;
  Kind output;
  Kind error;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class SpawnStreams : public testing::TestWithParam<StreamCase> {
 protected:
  // The file kind appends to file_, so output and error share one file when both use it. The final
  // return is reached only for a value outside the enum.
  OutputTarget target(Kind kind) const {
    switch (kind) {
      case Kind::null_device:
        return OutputTarget::null_device();
      case Kind::callers:
        return OutputTarget::callers();
      case Kind::pipe:
        return OutputTarget::pipe();
      case Kind::file:
        return OutputTarget::appended_to(file_);
    }
    return {};
  }

  // What /proc names the descriptor the stream of this kind should lead to.
  std::string expected_link(Kind kind, int stream, const Descriptor& handed_back) const {
    switch (kind) {
      case Kind::null_device:
        return "/dev/null";
      case Kind::callers:
        // With the callers kind the child inherits this test process's own descriptor, so the
        // expected link is whatever this process's descriptor 1 or 2 points to.
        return fs::read_symlink("/proc/self/fd/" + std::to_string(stream)).string();
      case Kind::pipe: {
        struct stat status {};
        // /proc shows a pipe as "pipe:[inode]", and both ends share that inode, so the handed-back
        // read end names the pipe the child writes to. The fallback text makes the comparison fail
        // when no pipe came back.
        if (::fstat(handed_back.get(), &status) != 0) return "no pipe handed back";
        return "pipe:[" + std::to_string(status.st_ino) + "]";
      }
      case Kind::file:
        return file_.string();
    }
    return {};
  }

  test::TempFolder folder_;
  // Members are set up in declaration order, so folder_ exists before file_ is built from it.
  fs::path file_ = folder_ / "output.log";
};

// The child writes where its descriptors 0, 1 and 2 lead into a report file.
TEST_P(SpawnStreams, LeadWhereTheOptionsSay) {
  const StreamCase& c = GetParam();
  const fs::path report = folder_ / "report";
  // $$ is the shell itself: the command substitution leaves its descriptors
  // alone, where a redirection would move them for a moment.
  const std::string script =
      "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$links\" > \"$1\"";
  // With -c the argument after the script becomes $0 ("sh") and the report path becomes $1.
  auto child = spawn("/bin/sh", {"-c", script, "sh", report.string()},
                     {.output = target(c.output), .error = target(c.error)});
  ASSERT_TRUE(child) << child.error();
  // A descriptor is handed back exactly when that stream is piped.
  EXPECT_EQ(child->output.valid(), c.output == Kind::pipe);
  EXPECT_EQ(child->error.valid(), c.error == Kind::pipe);
  // Descriptor 0 is expected to be /dev/null in every case. readlink prints one link per line in
  // the order 0, 1, 2.
  const std::string expected = "/dev/null\n" + expected_link(c.output, 1, child->output) + "\n" +
                               expected_link(c.error, 2, child->error) + "\n";
  // Reaped before the report is read, so the child has finished writing it.
  EXPECT_EQ(reap(*child), 0);
  EXPECT_EQ(test::read_file(report), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpawnStreams,
    testing::Values(StreamCase{"both_null", Kind::null_device, Kind::null_device},
                    StreamCase{"both_piped", Kind::pipe, Kind::pipe},
                    StreamCase{"both_callers", Kind::callers, Kind::callers},
                    StreamCase{"both_to_a_file", Kind::file, Kind::file},
                    StreamCase{"piped_and_null", Kind::pipe, Kind::null_device},
                    StreamCase{"null_and_piped", Kind::null_device, Kind::pipe},
                    StreamCase{"file_and_callers", Kind::file, Kind::callers}),
    test::CaseName());

TEST(Spawn, HandsBackWhatThePipesCarry) {
  // exit 3 checks that a non-zero code comes through reap. The outputs are small, so reading one
  // pipe to its end before the other cannot stall on a full pipe.
  auto child = spawn("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"}, kBothPiped);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(read_to_end(child->output), "out");
  EXPECT_EQ(read_to_end(child->error), "err");
  EXPECT_EQ(reap(*child), 3);
}

struct AppendCase {
  const char* name;
  std::optional<std::string> before;  // none: the file does not exist yet
  std::string expected;
};

void PrintTo(const AppendCase& c, std::ostream* out) {
  *out << c.name;
}

class SpawnAppends : public testing::TestWithParam<AppendCase> {};

TEST_P(SpawnAppends, BothOutputsToTheEndOfOneFile) {
  const test::TempFolder folder;
  const fs::path log = folder / "child.log";
  // Only the "kept_and_extended" case creates the file first, with content that must survive.
  if (GetParam().before) folder.write("child.log", *GetParam().before);
  // The same target serves both streams. The expected order out, err, out shows that both share
  // one append position.
  const OutputTarget to_log = OutputTarget::appended_to(log);
  auto child = spawn("/bin/sh", {"-c", "echo out; echo err >&2; echo out"},
                     {.output = to_log, .error = to_log});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(reap(*child), 0);
  EXPECT_EQ(test::read_file(log), GetParam().expected);
  if (!GetParam().before) {
    // perms::all masks off everything but the 0777 bits, so a newly created log must be exactly
    // 0600.
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpawnAppends,
    testing::Values(AppendCase{"created_owner_only", std::nullopt, "out\nerr\nout\n"},
                    AppendCase{"kept_and_extended", "before\n", "before\nout\nerr\nout\n"}),
    test::CaseName());

TEST(Spawn, GivesTheChildNoDescriptorButTheStandardOnes) {
  // Neither kind of descriptor may leak: one left open on exec, and the
  // descriptors of the start itself (pipes, pidfd).
  const Descriptor null_device(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(null_device.valid());
  // F_DUPFD makes a copy at 100 or above without close-on-exec, so an inheritable descriptor is
  // open while the child starts.
  const Descriptor inheritable(::fcntl(null_device.get(), F_DUPFD, 100));
  ASSERT_GE(inheritable.get(), 100);
  // exec replaces the shell with ls, so the listing shows the child's own descriptors and not the
  // shell's.
  auto child = spawn("/bin/sh", {"-c", "exec ls /proc/self/fd"}, kBothPiped);
  ASSERT_TRUE(child) << child.error();
  // 3 is the folder ls itself lists.
  EXPECT_EQ(read_to_end(child->output), "0\n1\n2\n3\n");
  EXPECT_EQ(reap(*child), 0);
}

TEST(Spawn, HandsBackAPidfdOfTheChild) {
  auto child = spawn("/bin/sh", {"-c", "exit 0"}, {});
  ASSERT_TRUE(child) << child.error();
  // The fdinfo entry of a pidfd holds a "Pid:" line with the process it refers to.
  const std::string info =
      test::read_file("/proc/self/fdinfo/" + std::to_string(child->pidfd.get()));
  EXPECT_NE(info.find("\nPid:\t" + std::to_string(child->pid) + "\n"), std::string::npos) << info;
  EXPECT_EQ(reap(*child), 0);
}

}  // namespace
}  // namespace talvo::platform
