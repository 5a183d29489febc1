// The owner of a process, read from the "Uid:" line of /proc/<pid>/status:
// texts captured byte for byte from a real machine (tabs kept), oddities
// made from them, and a live process started under another user.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "kit/case_name.h"
#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

// Reads a captured status text from the folder the build passes in TALVO_PLATFORM_FIXTURES.
std::string fixture(std::string_view name) {
  return test::read_file(std::filesystem::path(TALVO_PLATFORM_FIXTURES) / name);
}

// Replaces the Uid line up to, but not including, its newline, so the rest of the captured text
// stays byte for byte. The text must contain "Uid:".
std::string with_uid_line(std::string text, std::string_view line) {
  const std::size_t start = text.find("Uid:");
  const std::size_t end = text.find('\n', start);
  return text.replace(start, end - start, line);
}

struct OwnerCase {
  std::string name;
  std::string status;
  // The four ids of the Uid line in its order, or nullopt where the line is missing or any of the
  // four cannot be read.
  std::optional<UserIds> ids;
};

void PrintTo(const OwnerCase& c, std::ostream* out) {
  *out << c.name;
}

class OwnerLines : public testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerLines, GiveAllFourIdsOrNone) {
  EXPECT_EQ(parse_user_ids(GetParam().status), GetParam().ids);
}

// These are initialised in declaration order before the suite below reads them, since both
// definitions come first in this file.
const std::string kUser = fixture("status-user-1000.txt");
const std::string kMixed = fixture("status-mixed-ids.txt");

// TruncatedInUid keeps "Uid:" and six more bytes, a tab, 1000 and a tab in the user fixture, so
// only one id remains. ThreeIds lacks the fourth id. TooLarge is 2^32, one past the uint32_t
// range.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnerLines,
    testing::Values(
        OwnerCase{"CapturedUser", kUser, UserIds{1000, 1000, 1000, 1000}},
        OwnerCase{"CapturedMixed", kMixed, UserIds{1000, 1001, 1001, 1001}},
        OwnerCase{"SpacesForTabs", with_uid_line(kUser, "Uid:  1000 1000  1000 1000"),
                  UserIds{1000, 1000, 1000, 1000}},
        OwnerCase{"CrLf", with_uid_line(kUser, "Uid:\t1000\t1000\t1000\t1000\r"),
                  UserIds{1000, 1000, 1000, 1000}},
        OwnerCase{"NoFinalNewline", "Name:\tcat\nUid:\t1000\t1002\t1003\t1004",
                  UserIds{1000, 1002, 1003, 1004}},
        OwnerCase{"TruncatedBeforeUid", kUser.substr(0, kUser.find("Uid:")), std::nullopt},
        OwnerCase{"TruncatedInUid", kUser.substr(0, kUser.find("Uid:") + 10), std::nullopt},
        OwnerCase{"ThreeIds", with_uid_line(kUser, "Uid:\t1000\t1000\t1000"), std::nullopt},
        OwnerCase{"NotANumber", with_uid_line(kUser, "Uid:\t1000\tx\t1000\t1000"), std::nullopt},
        OwnerCase{"Negative", with_uid_line(kUser, "Uid:\t-1\t1000\t1000\t1000"), std::nullopt},
        OwnerCase{"TooLarge", with_uid_line(kUser, "Uid:\t4294967296\t1\t1\t1"), std::nullopt},
        OwnerCase{"Empty", "", std::nullopt}),
    test::CaseName());

// A process with no owner read matches no uid, not even 0. The mixed fixture has real id 1000 but
// 1001 for the other three, so it belongs to neither user.
TEST(ProcessOwner, OnlyAProcessWhoseEveryIdIsTheUsersIsTheirs) {
  ProcessInfo process;
  EXPECT_FALSE(is_owned_by(process, 0)) << "an unknown owner is nobody";
  process.owner = parse_user_ids(kUser);
  EXPECT_TRUE(is_owned_by(process, 1000));
  EXPECT_FALSE(is_owned_by(process, 0));
  process.owner = parse_user_ids(kMixed);
  EXPECT_FALSE(is_owned_by(process, 1000));
  EXPECT_FALSE(is_owned_by(process, 1001));
}

TEST(ProcessOwner, AProcessStartedUnderAnotherUserIsListedAsTheirs) {
  // setpriv can only switch to another uid with root's privilege.
  if (own_user_id() != 0) GTEST_SKIP() << "only root can start a process under another user";
  const test::TempFolder folder;
  const std::uint32_t user = test::test_user();
  const std::string id = std::to_string(user);
  auto child = test::ChildProcess::start(
      "/usr/bin/setpriv",
      {"--reuid=" + id, "--regid=" + id, "--clear-groups", "/bin/sleep", "1000"}, folder / "out");
  ASSERT_TRUE(child) << child.error();
  const auto pid = static_cast<std::uint32_t>(child->pid());
  std::optional<ProcessInfo> listed;
  // setpriv changes its ids, then becomes sleep.
  ASSERT_TRUE(test::eventually([&] {
    // Polled until the pid carries the name sleep. Just after the start it may still be setpriv,
    // before its ids change.
    for (const ProcessInfo& process : list_processes()) {
      if (process.pid == pid && process.name == "sleep") listed = process;
    }
    return listed.has_value();
  })) << test::read_file(folder / "out");
  // All four ids, real to filesystem, must have moved to the test user.
  EXPECT_EQ(listed->owner, (UserIds{user, user, user, user}));
  EXPECT_TRUE(is_owned_by(*listed, user));
  EXPECT_FALSE(is_owned_by(*listed, own_user_id()));
  // Stops the sleep explicitly, since it would otherwise run for 1000 seconds.
  child->stop();
}

}  // namespace
}  // namespace talvo::platform
