// The hosts file at its 64 MiB cap: switching on never takes it past the cap,
// and switching off always removes our block, however far another program
// grew the file (up to the searched size, small here where the size itself is
// not the point).

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "network/web_protection.h"
#include "platform/files/file_write.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCap = std::size_t{64} << 20;

// The user's lines, `size` bytes in all, the last one ending the file.
std::string user_lines(std::size_t size) {
  std::string text(size, '#');
  text.back() = '\n';
  return text;
}

class HostsCap : public testing::Test {
 protected:
  // Compared whole, without printing 64 MiB when they differ.
  bool hosts_holds(const std::string& text) const { return test::read_file(hosts) == text; }

  bool copies_left() const {
    for (const auto& entry : fs::directory_iterator(root / "etc")) {
      if (platform::is_temporary_copy_name(entry.path().filename().string(), "hosts")) return true;
    }
    return false;
  }

  test::TempFolder root;
  fs::path hosts = root.write("etc/hosts", "");
  test::ScopedEnvironment hosts_variable{"TALVO_HOSTS_FILE", hosts.string()};
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
};

TEST_F(HostsCap, SwitchingOnIsRefusedWhenTheBlockWouldPassTheCap) {
  const std::string user = user_lines(kCap - 100);
  root.write("etc/hosts", user);

  EXPECT_EQ(web_set_job(true), std::unexpected(std::string(
                                   "Le fichier hosts dépasserait 64 Mio avec la liste de blocage : "
                                   "il n’a pas été modifié.")));
  EXPECT_EQ(fs::file_size(hosts), kCap - 100);
  EXPECT_TRUE(hosts_holds(user));
  EXPECT_FALSE(copies_left());
  EXPECT_EQ(web_status(), (WebStatus{false, 6}));
}

TEST_F(HostsCap, OurBlockAtTheCapSwitchesOff) {
  const std::string user = user_lines(kCap - web_block_text().size());
  root.write("etc/hosts", user + web_block_text());
  ASSERT_EQ(fs::file_size(hosts), kCap);

  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
  EXPECT_TRUE(hosts_holds(user));
}

// Where a switch on of an earlier version took the file past the cap.
TEST_F(HostsCap, OurBlockPastTheCapSwitchesOff) {
  const std::string user = user_lines(kCap - 100);
  root.write("etc/hosts", user + web_block_text());
  ASSERT_GT(fs::file_size(hosts), kCap);

  EXPECT_EQ(web_status(), (WebStatus{true, 6}));
  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
  EXPECT_TRUE(hosts_holds(user));
  EXPECT_FALSE(copies_left());
}

// Kibibytes where the tests below would need mebibytes.
constexpr HostsLimits kSmall{.whole_bytes = 4 * 1024, .searched_bytes = 64 * 1024};

// Lines another program adds, `size` bytes in all.
std::string other_lines(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "10.9.8.7 autre-" + std::to_string(line) + ".lan\n";
  }
  return text;
}

TEST_F(HostsCap, AFileGrownPastTheCapAfterSwitchingOnSwitchesOffKeepingEveryOtherLine) {
  const std::string user = "127.0.0.1 localhost\n";
  root.write("etc/hosts", user);
  ASSERT_EQ(web_set_job_within(true, kSmall), (WebStatus{true, 6}));
  const std::string grown = other_lines(8 * kSmall.whole_bytes);
  root.write("etc/hosts", test::read_file(hosts) + grown);

  EXPECT_EQ(web_status_within(kSmall), (WebStatus{true, 6}));
  // Switching on still never reads or writes a file past the cap.
  EXPECT_EQ(web_set_job_within(true, kSmall),
            std::unexpected(std::string("Le fichier hosts dépasse 4 Kio : il n’a été ni lu ni "
                                        "modifié.")));
  EXPECT_EQ(web_set_job_within(false, kSmall), (WebStatus{false, 6}));
  EXPECT_TRUE(hosts_holds(user + grown));
  EXPECT_FALSE(copies_left());
}

// Past the searched size the block is not looked for, and the answer says
// so instead of leaving it unseen.
TEST_F(HostsCap, AFilePastTheSearchedSizeSaysWhyTheBlockStays) {
  const std::string text =
      "127.0.0.1 localhost\n" + web_block_text() + other_lines(kSmall.searched_bytes + 1);
  root.write("etc/hosts", text);

  EXPECT_EQ(web_set_job_within(false, kSmall),
            std::unexpected(std::string(
                "Le fichier hosts dépasse 64 Kio : il n’a été ni lu ni modifié, et la liste de "
                "blocage n’a pas pu y être cherchée.")));
  EXPECT_EQ(web_status_within(kSmall),
            std::unexpected(
                std::string("Le fichier hosts dépasse 64 Kio : il n’a été ni lu ni modifié.")));
  EXPECT_TRUE(hosts_holds(text));
  EXPECT_FALSE(copies_left());
}

// A hosts file of `size` bytes that takes no room: holes, then a newline.
void sparse_hosts(const fs::path& hosts, std::size_t size) {
  fs::resize_file(hosts, size - 1);
  std::ofstream(hosts, std::ios::binary | std::ios::app) << '\n';
}

struct BoundaryCase {
  std::string name;
  std::size_t size;       // of the user's file, without our block
  bool switch_on = true;  // else the state is read
  std::string refusal;    // empty when the call succeeds
};

void PrintTo(const BoundaryCase& given, std::ostream* out) {
  *out << given.name;
}

class HostsCapBoundary : public HostsCap, public testing::WithParamInterface<BoundaryCase> {};

TEST_P(HostsCapBoundary, HoldsToTheByte) {
  sparse_hosts(hosts, GetParam().size);
  std::string outcome;
  if (GetParam().switch_on) {
    const auto switched = web_set_job(true);
    outcome = switched ? std::string() : switched.error();
  } else {
    const auto status = web_status();
    outcome = status ? std::string() : status.error();
  }
  EXPECT_EQ(outcome, GetParam().refusal);
  EXPECT_LE(fs::file_size(hosts), std::max(kCap, GetParam().size));
}

constexpr std::string_view kWouldPass =
    "Le fichier hosts dépasserait 64 Mio avec la liste de blocage : il n’a pas été modifié.";
constexpr std::string_view kTooLarge =
    "Le fichier hosts dépasse 64 Mio : il n’a été ni lu ni modifié.";

INSTANTIATE_TEST_SUITE_P(
    HostsCap, HostsCapBoundary,
    testing::Values(BoundaryCase{"BlockFillsTheCap", kCap - web_block_text().size(), true, ""},
                    BoundaryCase{"BlockOneBytePast", kCap - web_block_text().size() + 1, true,
                                 std::string(kWouldPass)},
                    BoundaryCase{"FileAtTheCap", kCap, true, std::string(kWouldPass)},
                    BoundaryCase{"FileOneBytePast", kCap + 1, true, std::string(kTooLarge)},
                    BoundaryCase{"ReadPastTheCap", kCap + web_block_text().size() + 1, false, ""}),
    [](const testing::TestParamInfo<BoundaryCase>& info_of) { return info_of.param.name; });

}  // namespace
}  // namespace talvo
