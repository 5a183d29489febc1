/*
 * Tests list_connections against a /proc built in a temp folder and against the live system.
 * tcp_row writes rows in the kernel's net/tcp column layout. ProcFixture gives each process a stat
 * file, an optional exe link and fd links of the form socket:[inode], so a row's inode leads back
 * to a process name. The cases cover states, loopback filtering, malformed rows, owners that are
 * not found, the cap of sixty, and a missing table being reported as an error.
 */
#include "network/connections.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/loopback_sockets.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

// The column header comes first in each table, as the kernel writes it, ahead of the rows.
constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

// The local address is fixed. The remote is passed already hex-encoded, and the state is two hex
// digits: "01" comes out as Established, while "0A" and "06" are the listening and time wait rows
// of the first test.
std::string tcp_row(int slot, std::string_view remote, std::string_view state, int inode) {
  return fmt::format(
      "{:4}: 0A00000A:C350 {} {} 00000000:00000000 00:00000000 00000000  1000        0 {} 1 "
      "0000000000000000 20 4 30 10 -1\n",
      slot, remote, state, inode);
}

// A /proc of the test's own: two processes holding sockets, and the tables.
class ProcFixture : public testing::Test {
 protected:
  // curl owns inodes 1001 and 1002, and sshd owns 1003. sshd gets no exe link, yet it is still
  // expected under the name "sshd".
  ProcFixture() {
    add_process(42, "curl", "/usr/bin/curl", {1001, 1002});
    add_process(43, "sshd", "", {1003});
  }

  void add_process(int pid, std::string_view comm, std::string_view exe,
                   const std::vector<int>& sockets) {
    proc.write(
        fmt::format("{}/stat", pid),
        fmt::format("{} ({}) S 1 1 1 0 -1 4194560 0 0 0 0 5 3 0 0 20 0 1 0 100 0 10\n", pid, comm));
    if (!exe.empty()) std::filesystem::create_symlink(exe, proc / fmt::format("{}/exe", pid));
    std::filesystem::create_directories(proc / fmt::format("{}/fd", pid));
    // Descriptors start at 3, after the standard three, and each socket takes the next number.
    int fd = 3;
    for (const int inode : sockets) {
      std::filesystem::create_symlink(fmt::format("socket:[{}]", inode),
                                      proc / fmt::format("{}/fd/{}", pid, fd++));
    }
  }

  test::TempFolder proc;
};

TEST_F(ProcFixture, TheKernelTablesGiveTheScriptsRows) {
  proc.write("net/tcp", std::string(kHeader) +
                            tcp_row(0, "22D8B85D:01BB", "01", 1001) +        // 93.184.216.34:443
                            tcp_row(1, "22D8B85D:01BB", "01", 1002) +        // same process: merged
                            tcp_row(2, "22D8B85D:01BB", "01", 1003) +        // another process
                            tcp_row(3, "00000000:0000", "0A", 1004) +        // listening
                            tcp_row(4, "0100007F:1F90", "01", 1001) +        // 127.0.0.1
                            tcp_row(5, "0505A8C0:0050", "06", 1001) +        // time wait
                            "   6: 0A00000A:C350 ZZZ 01 0 0 0 0 0 1001\n" +  // malformed
                            tcp_row(7, "0605A8C0:0050", "01", 9999));        // owner not found
  proc.write("net/tcp6",
             std::string(kHeader) +
                 tcp_row(0, "00000000000000000000000001000000:0050", "01", 1001) +  // ::1
                 tcp_row(1, "0000000000000000FFFF00000100007F:0050", "01", 1001) +
                 tcp_row(2, "B80D0120000000000000000001000000:01BB", "01", 1003));

  EXPECT_EQ(list_connections(proc.path()).value(),
            (std::vector<NetConnection>{
                {"93.184.216.34", 443, "Established", "curl"},
                {"93.184.216.34", 443, "Established", "sshd"},
                {"192.168.5.6", 80, "Established", "PID 0"},
                {"::ffff:127.0.0.1", 80, "Established", "curl"},
                {"2001:db8::1", 443, "Established", "sshd"},
            }));
}

TEST_F(ProcFixture, TheKernelTablesAreCappedAtSixty) {
  std::string table = kHeader;
  for (int i = 0; i < 70; ++i)
    table += tcp_row(i, fmt::format("{:02X}00000A:0050", i + 1), "01", 1001);
  proc.write("net/tcp", table);
  const auto list = list_connections(proc.path()).value();
  ASSERT_EQ(list.size(), 60u);
  // The first sixty rows are kept in table order, so the last entry is the 60th row's address.
  EXPECT_EQ(list.back().remote, "10.0.0.60");
}

// No /proc tables (a fixture without them): a failure, never "no connection".
TEST_F(ProcFixture, WithoutTheTablesTheListIsAFailure) {
  // Standin records the programs run during the case.
  test::Standin standin;
  const auto list = list_connections(proc.path());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), kTablesUnreadable);
  // No powershell call was made, so the failure comes back without running another program.
  EXPECT_TRUE(standin.calls("powershell").empty());
}

// This process's own connections on the real system.
TEST(Connections, ListsALoopbackConnectionOnlyWhereTheRulesAllow) {
  test::LoopbackListener local("127.0.0.1");
  test::LoopbackListener other("127.0.0.2");
  ASSERT_TRUE(local.listening() && other.listening());
  const test::LoopbackConnection to_local("127.0.0.1", local.port());
  const test::LoopbackConnection to_other("127.0.0.2", other.port());
  ASSERT_TRUE(to_local.connected() && to_other.connected());
  ASSERT_TRUE(local.accept_one() && other.accept_one());

  // This program's own connections are expected under its executable's file name.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  const std::vector<NetConnection> list = list_connections().value();
  const auto has = [&](std::string_view remote, std::uint32_t port) {
    return std::any_of(list.begin(), list.end(), [&](const NetConnection& c) {
      return c.remote == remote && c.port == port;
    });
  };

  EXPECT_NE(std::find(list.begin(), list.end(),
                      NetConnection{"127.0.0.2", other.port(), "Established", self}),
            list.end());
  // Every other end of these connections is 127.0.0.1; listeners are not connections.
  EXPECT_FALSE(has("127.0.0.1", local.port()));
  EXPECT_FALSE(has("127.0.0.1", to_local.local_port()));
  EXPECT_FALSE(has("127.0.0.1", to_other.local_port()));
  EXPECT_FALSE(has("0.0.0.0", 0));
  // The list covers the whole system, so these checks hold for every entry, not just this
  // program's.
  for (const NetConnection& c : list) {
    EXPECT_NE(c.remote, "127.0.0.1");
    EXPECT_EQ(c.state, "Established");
  }
}

}  // namespace
}  // namespace talvo
