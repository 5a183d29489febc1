// The hosts file under several writers, a writer killed half-way, many
// switches, and files the program must refuse to touch.

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/child_process.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "network/web_protection.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/proc/process_table.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

const std::string kUserLines = "127.0.0.1\tlocalhost\n::1 localhost ip6-localhost\n";

// Public: the other programs of the tests below act on its files.
class HostsHardening : public testing::Test {
 public:
  std::string hosts_text() const { return test::read_file(hosts); }

  // The temporary copies beside the hosts file.
  std::vector<std::string> copies() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "etc")) {
      const std::string name = entry.path().filename().string();
      if (platform::is_temporary_copy_name(name, "hosts")) names.push_back(name);
    }
    return names;
  }

  std::expected<test::ChildProcess, std::string> changer(const std::vector<std::string>& arguments,
                                                         const std::string& log) const {
    return test::ChildProcess::start(TALVO_HOSTS_CHANGER_PATH, arguments, root / log);
  }

  test::TempFolder root;
  fs::path hosts = root.write("etc/hosts", kUserLines);
  test::ScopedEnvironment hosts_variable{"TALVO_HOSTS_FILE", hosts.string()};
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The state letter of /proc/<pid>/stat: 'T' once the process has stopped.
char process_state(int pid) {
  const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(") ");
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// Another program switching the hosts file, stopped at each step it names
// (talvo-hosts-changer): every half-way state is reached on purpose, none by
// chance.
class StoppedChange {
 public:
  StoppedChange(const HostsHardening& fixture, const std::string& mode, const std::string& stops)
      : child_(fixture.changer({mode, stops}, "changer-" + mode + ".log")) {}

  bool started() const { return child_.has_value(); }
  std::string error() const { return child_ ? std::string() : child_.error(); }
  int pid() const { return child_->pid(); }

  // It stopped at its next step.
  bool reached_its_step() {
    return test::eventually([&] { return process_state(child_->pid()) == 'T'; });
  }
  void go_on() { ::kill(child_->pid(), SIGCONT); }
  std::optional<int> exit_code() { return child_->wait_for_exit(std::chrono::minutes(1)); }

 private:
  std::expected<test::ChildProcess, std::string> child_;
};

// The user's lines and one line another program added, and at most one block.
void expect_every_line_once(const std::string& text, const std::string& added) {
  EXPECT_TRUE(text.starts_with(kUserLines)) << text;
  EXPECT_EQ(count_of(text, added), 1u) << text;
  EXPECT_LE(count_of(text, std::string(kWebBlockStart)), 1u) << text;
  EXPECT_EQ(count_of(text, std::string(kWebBlockStart)), count_of(text, std::string(kWebBlockEnd)))
      << text;
}

// A change that takes the lock waits for the one holding it, and then starts
// from what that one wrote: switched on, then off, nothing of either lost.
TEST_F(HostsHardening, ASecondSwitchingProgramWaitsForTheFirstAndReadsWhatItWrote) {
  StoppedChange first(*this, "on", "replace");
  ASSERT_TRUE(first.started()) << first.error();
  ASSERT_TRUE(first.reached_its_step());
  StoppedChange second(*this, "off", "");
  ASSERT_TRUE(second.started()) << second.error();
  // It waits on the first one's lock, as /proc/locks shows it.
  const std::string waiting = ": -> FLOCK  ADVISORY  WRITE " + std::to_string(second.pid()) + " ";
  ASSERT_TRUE(test::eventually(
      [&] { return test::read_file("/proc/locks").find(waiting) != std::string::npos; }));
  EXPECT_EQ(hosts_text(), kUserLines);

  first.go_on();
  EXPECT_EQ(first.exit_code(), 0);
  EXPECT_EQ(second.exit_code(), 0);
  EXPECT_EQ(hosts_text(), kUserLines);
  EXPECT_TRUE(copies().empty());
}

// Lines another program adds while a change is under way, without the lock,
// are in the file it leaves: added by name before its copy is named, the
// change reads the file again; added through a descriptor opened before the
// rename, they are carried over; a file another program put in its place
// is the one changed.
struct AddedMeanwhileCase {
  std::string name;
  std::string stops;  // the changer's steps
  // What the other program does at each of them, in order.
  std::vector<std::function<void(HostsHardening&, platform::Descriptor&)>> at_each;
};

void PrintTo(const AddedMeanwhileCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kAdded = "10.1.2.3 ajoutee.lan\n";

void append_by_name(HostsHardening& fixture, platform::Descriptor&) {
  ASSERT_TRUE(platform::append_to_file(fixture.hosts.c_str(), kAdded));
}

void open_for_appending(HostsHardening& fixture, platform::Descriptor& held) {
  held = platform::Descriptor(::open(fixture.hosts.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
}

void append_through_held(HostsHardening&, platform::Descriptor& held) {
  ASSERT_TRUE(platform::write_all(held.get(), kAdded));
}

void put_another_file_in_place(HostsHardening& fixture, platform::Descriptor&) {
  const fs::path other = fixture.root.write("etc/hosts.new", kUserLines + kAdded);
  fs::rename(other, fixture.hosts);
}

class AddedMeanwhile : public HostsHardening,
                       public testing::WithParamInterface<AddedMeanwhileCase> {};

TEST_P(AddedMeanwhile, IsInTheFileTheChangeLeaves) {
  StoppedChange change(*this, "on", GetParam().stops);
  ASSERT_TRUE(change.started()) << change.error();
  platform::Descriptor held;
  for (const auto& step : GetParam().at_each) {
    ASSERT_TRUE(change.reached_its_step());
    step(*this, held);
    change.go_on();
  }
  EXPECT_EQ(change.exit_code(), 0);
  const std::string text = hosts_text();
  expect_every_line_once(text, kAdded);
  EXPECT_EQ(count_of(text, std::string(kWebBlockStart)), 1u) << text;
  EXPECT_TRUE(copies().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, AddedMeanwhile,
    testing::Values(AddedMeanwhileCase{"AppendedBeforeTheCopyIsFlushed", "flush", {append_by_name}},
                    AddedMeanwhileCase{"AppendedBeforeTheCopyIsNamed", "replace", {append_by_name}},
                    AddedMeanwhileCase{"AppendedThroughADescriptorHeldAcrossTheRename",
                                       "replace,replaced",
                                       {open_for_appending, append_through_held}},
                    AddedMeanwhileCase{
                        "AnotherFilePutInPlace", "flush", {put_another_file_in_place}}),
    test::CaseName());

std::uint64_t start_ticks_of(int pid) {
  for (const platform::ProcessInfo& process : platform::list_processes()) {
    if (process.pid == static_cast<std::uint32_t>(pid)) return process.start_ticks;
  }
  return 0;
}

// A change killed at any step leaves the hosts file whole, old or new; what
// it leaves beside it is removed at the next start once it is stale.
struct KilledCase {
  std::string name;
  std::string step;
  bool switched;       // the file is the new one
  std::size_t copies;  // left beside it
};

void PrintTo(const KilledCase& c, std::ostream* out) {
  *out << c.name;
}

class KilledHalfWay : public HostsHardening, public testing::WithParamInterface<KilledCase> {};

TEST_P(KilledHalfWay, LeavesTheFileWholeAndTheNextStartCleans) {
  StoppedChange change(*this, "on", GetParam().step);
  ASSERT_TRUE(change.started()) << change.error();
  ASSERT_TRUE(change.reached_its_step());
  ASSERT_TRUE(platform::kill_process(static_cast<std::uint32_t>(change.pid()),
                                     start_ticks_of(change.pid())));
  EXPECT_EQ(change.exit_code(), 128 + 9);
  EXPECT_EQ(hosts_text(), GetParam().switched ? kUserLines + web_block_text() : kUserLines);
  ASSERT_EQ(copies().size(), GetParam().copies);

  // An hour later a copy is stale; a copy of a change still running is not.
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  std::vector<fs::path> left;
  for (const std::string& name : copies()) {
    left.push_back(root / "etc" / name);
    fs::last_write_time(left.back(), two_hours_ago);
  }
  root.write("etc/.hosts.4242.0.tmp", "a copy named the former way");
  fs::last_write_time(root / "etc/.hosts.4242.0.tmp", two_hours_ago);
  const fs::path young = root.write("etc/.hosts.talvo-00112233aabbccdd.tmp", "young");
  const fs::path other = root.write("etc/.hosts.keep", "not a copy");
  fs::last_write_time(other, two_hours_ago);

  remove_stale_hosts_copies();
  for (const fs::path& copy : left) EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(root / "etc/.hosts.4242.0.tmp"));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(other));

  ASSERT_TRUE(web_set_job(true));
  ASSERT_TRUE(web_set_job(false));
  EXPECT_EQ(hosts_text(), kUserLines);
  EXPECT_EQ(copies(), std::vector<std::string>{young.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledHalfWay,
                         testing::Values(KilledCase{"BeforeTheCopyIsFlushed", "flush", false, 1},
                                         KilledCase{"BeforeTheCopyIsNamed", "replace", false, 1},
                                         KilledCase{"RightAfterTheRename", "replaced", true, 0}),
                         test::CaseName());

struct CycleCase {
  std::string name;
  std::string text;
};

class ManySwitches : public HostsHardening, public testing::WithParamInterface<CycleCase> {};

TEST_P(ManySwitches, GiveTheUsersBytesBackExactly) {
  root.write("etc/hosts", GetParam().text);
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_TRUE(enable_web_protection()) << cycle;
    ASSERT_TRUE(disable_web_protection()) << cycle;
    ASSERT_EQ(hosts_text(), GetParam().text) << cycle;
  }
  EXPECT_TRUE(copies().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ManySwitches,
    testing::Values(CycleCase{"UserLines", kUserLines},
                    CycleCase{"NoFinalLineBreak", "127.0.0.1 localhost"},
                    CycleCase{"TrailingBlankLinesAndCrlf", "127.0.0.1 localhost\r\n\r\n\n \n"},
                    CycleCase{"Empty", ""}),
    [](const testing::TestParamInfo<CycleCase>& param) { return param.param.name; });

TEST_F(HostsHardening, LinesAddedAfterTheBlockStayAndAddNoBlankLines) {
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_TRUE(enable_web_protection());
    if (cycle == 0) root.write("etc/hosts", hosts_text() + "10.0.0.9 nas\n");
    ASSERT_TRUE(disable_web_protection());
    ASSERT_EQ(hosts_text(), kUserLines + "10.0.0.9 nas\n") << cycle;
  }
}

TEST_F(HostsHardening, AHundredGigabyteSparseFileIsRefusedUnread) {
  fs::resize_file(hosts, std::uintmax_t{100} << 30);
  EXPECT_EQ(web_status(), std::unexpected(std::string(
                              "Le fichier hosts dépasse 1 Gio : il n’a été ni lu ni modifié.")));
  EXPECT_EQ(web_set_job(true),
            std::unexpected(
                std::string("Le fichier hosts dépasse 64 Mio : il n’a été ni lu ni modifié.")));
  EXPECT_EQ(web_set_job(false),
            std::unexpected(std::string(
                "Le fichier hosts dépasse 1 Gio : il n’a été ni lu ni modifié, et la liste de "
                "blocage n’a pas pu y être cherchée.")));
  EXPECT_EQ(fs::file_size(hosts), std::uintmax_t{100} << 30);
  EXPECT_TRUE(copies().empty());
}

TEST_F(HostsHardening, AReadOnlyFileIsRefusedAndLeftUntouched) {
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = fs::last_write_time(hosts);

  EXPECT_EQ(web_set_job(true),
            std::unexpected(std::string("Écriture du fichier hosts impossible (droits "
                                        "administrateur requis) : le fichier est en lecture seule "
                                        "(droits 0444).")));
  EXPECT_EQ(hosts_text(), kUserLines);
  EXPECT_EQ(fs::last_write_time(hosts), before);
  EXPECT_EQ(fs::status(hosts).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(copies().empty());
  // Nothing to write: switching off succeeds on it.
  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
}

}  // namespace
}  // namespace talvo
