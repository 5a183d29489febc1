// The hosts file under several writers, a writer killed half-way, many
// switches, and files the program must refuse to touch.

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/child_process.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "network/web_protection.h"
#include "platform/files/file_write.h"
#include "platform/proc/process_table.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

const std::string kUserLines = "127.0.0.1\tlocalhost\n::1 localhost ip6-localhost\n";

class HostsHardening : public testing::Test {
 protected:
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

// Each change syncs the file and its folder; the counts keep the whole run
// within a few minutes on a loaded machine, with appends between most changes.
constexpr int kSwitches = 150;
constexpr int kAppended = 200;

TEST_F(HostsHardening, TwoSwitchingProgramsAndAnAppenderLoseNoLine) {
  auto first = changer({"switch", std::to_string(kSwitches)}, "first.log");
  ASSERT_TRUE(first) << first.error();
  auto second = changer({"switch", std::to_string(kSwitches)}, "second.log");
  ASSERT_TRUE(second) << second.error();
  auto appender = changer({"append", std::to_string(kAppended), "appended"}, "appender.log");
  ASSERT_TRUE(appender) << appender.error();
  constexpr auto kWhole = std::chrono::minutes(5);
  EXPECT_EQ(appender->wait_for_exit(kWhole), 0) << test::read_file(root / "appender.log");
  EXPECT_EQ(first->wait_for_exit(kWhole), 0) << test::read_file(root / "first.log");
  EXPECT_EQ(second->wait_for_exit(kWhole), 0) << test::read_file(root / "second.log");

  const std::string text = hosts_text();
  EXPECT_TRUE(text.starts_with(kUserLines)) << text;
  for (int i = 0; i < kAppended; ++i) {
    EXPECT_EQ(count_of(text, "10.1.2.3 appended-" + std::to_string(i) + "\n"), 1u) << i;
  }
  EXPECT_LE(count_of(text, std::string(kWebBlockStart)), 1u) << text;
  EXPECT_EQ(count_of(text, std::string(kWebBlockStart)), count_of(text, std::string(kWebBlockEnd)));
  EXPECT_TRUE(copies().empty());
}

std::uint64_t start_ticks_of(int pid) {
  for (const platform::ProcessInfo& process : platform::list_processes()) {
    if (process.pid == static_cast<std::uint32_t>(pid)) return process.start_ticks;
  }
  return 0;
}

TEST_F(HostsHardening, AChangeKilledHalfWayLeavesTheFileWholeAndTheNextStartCleans) {
  // Large enough that each change spends a while on its copy.
  std::string text = kUserLines;
  while (text.size() < (48u << 20))
    text += "10.0.0.1 host-" + std::to_string(text.size()) + ".lan\n";
  root.write("etc/hosts", text);

  // The kill may land between two changes; then it is tried again.
  for (int attempt = 0; attempt < 5 && copies().empty(); ++attempt) {
    auto writer = changer({"switch", "1000"}, "killed.log");
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(test::eventually([&] { return !copies().empty(); }));
    ASSERT_TRUE(platform::kill_process(static_cast<std::uint32_t>(writer->pid()),
                                       start_ticks_of(writer->pid())));
    EXPECT_EQ(writer->wait_for_exit(std::chrono::minutes(1)), 128 + 9);
    const std::string after = hosts_text();
    ASSERT_TRUE(after == text || after == text + web_block_text()) << "a mix of old and new";
    if (after != text) {
      ASSERT_TRUE(web_set_job(false));
    }
  }
  ASSERT_EQ(copies().size(), 1u) << "the killed change left its copy";

  // An hour later the copy is stale; a copy of a change still running is not.
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  const fs::path left = root / "etc" / copies().front();
  fs::last_write_time(left, two_hours_ago);
  root.write("etc/.hosts.4242.0.tmp", "a copy named the former way");
  fs::last_write_time(root / "etc/.hosts.4242.0.tmp", two_hours_ago);
  const fs::path young = root.write("etc/.hosts.talvo-00112233aabbccdd.tmp", "young");
  const fs::path other = root.write("etc/.hosts.keep", "not a copy");
  fs::last_write_time(other, two_hours_ago);

  remove_stale_hosts_copies();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(root / "etc/.hosts.4242.0.tmp"));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(other));

  ASSERT_TRUE(web_set_job(true));
  ASSERT_TRUE(web_set_job(false));
  EXPECT_EQ(hosts_text(), text);
  EXPECT_EQ(copies(), std::vector<std::string>{young.filename().string()});
}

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
  EXPECT_EQ(web_status(),
            std::unexpected(
                std::string("Le fichier hosts dépasse 1 Gio : il n’a été ni lu ni modifié.")));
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
