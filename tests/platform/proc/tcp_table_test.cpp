/*
 * Tests how the kernel's TCP socket tables are read and how their sockets are tied to processes.
 * parse_tcp_table turns table text into TcpRow values of remote address, remote port, state and
 * inode, and drops any line it cannot read whole. read_tcp_tables reads net/tcp and net/tcp6 under
 * a proc folder. socket_owners walks the fd links of numbered process folders to find who holds
 * each inode. Fake proc folders in a TempFolder drive most cases, and the last test checks a real
 * loopback connection.
 */
#include "platform/proc/tcp_table.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/loopback_sockets.h"
#include "kit/temp_folder.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

// One row with the given remote end, state and inode; the rest as the kernel writes it.
std::string row(std::string_view remote, std::string_view state = "01",
                std::string_view inode = "4242") {
  // The inode is the tenth field, after the slot, both addresses, the state and five other fields;
  // fields after it are not needed.
  return fmt::format(
      "   3: 0100007F:A1B2 {} {} 00000000:00000000 00:00000000 00000000     0        0 {} 1 "
      "0000000000000000 20 4 30 10 -1\n",
      remote, state, inode);
}

struct RowCase {
  std::string name;
  std::string text;
  std::vector<TcpRow> rows;
};

void PrintTo(const RowCase& c, std::ostream* out) {
  *out << c.name;
}

class ParseTcpTable : public testing::TestWithParam<RowCase> {};

TEST_P(ParseTcpTable, ReadsWellFormedRowsOnly) {
  // A bad part drops its whole line and only that line. Lines are dropped for addresses of odd
  // length, not hex or without a port, for ports above FFFF or empty, for states above FF, for
  // inodes that are not plain decimal (12a, -5), for a slot without its colon and for too few
  // fields.
  EXPECT_EQ(parse_tcp_table(GetParam().text), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParseTcpTable,
    testing::Values(
        RowCase{"header_only", kHeader, {}},
        RowCase{
            "ipv4", std::string(kHeader) + row("0200007F:1F90"), {{"127.0.0.2", 8080, 1, 4242}}},
        RowCase{"listening_state_kept", row("00000000:0000", "0A", "17"), {{"0.0.0.0", 0, 10, 17}}},
        RowCase{
            "ipv6_loopback", row("00000000000000000000000001000000:0050"), {{"::1", 80, 1, 4242}}},
        RowCase{"ipv4_mapped_ipv6",
                row("0000000000000000FFFF00000100007F:01BB"),
                {{"::ffff:127.0.0.1", 443, 1, 4242}}},
        RowCase{"lower_case_hex", row("0a00a8c0:01bb"), {{"192.168.0.10", 443, 1, 4242}}},
        RowCase{"no_final_line_feed",
                "   0: 0100007F:0001 0100007F:0002 01 0 0 0 0 0 99",
                {{"127.0.0.1", 2, 1, 99}}},
        RowCase{"too_few_fields", "   0: 0100007F:0001 0100007F:0002 01 0 0 0 0\n", {}},
        RowCase{"address_not_hex", row("0200007G:1F90"), {}},
        RowCase{"address_of_odd_length", row("00007F:1F90"), {}},
        RowCase{"address_without_port", row("0200007F"), {}},
        RowCase{"port_too_large", row("0200007F:1FFFF"), {}},
        RowCase{"port_empty", row("0200007F:"), {}},
        RowCase{"state_not_hex", row("0200007F:1F90", "0Z"), {}},
        RowCase{"state_too_large", row("0200007F:1F90", "1FF"), {}},
        RowCase{"inode_not_a_number", row("0200007F:1F90", "01", "12a"), {}},
        RowCase{"negative_inode", row("0200007F:1F90", "01", "-5"), {}},
        RowCase{"slot_without_colon", "   3 0100007F:A1B2 0200007F:1F90 01 0 0 0 0 0 5\n", {}},
        RowCase{"bad_local_address", "   3: 0100007F 0200007F:1F90 01 0 0 0 0 0 5\n", {}},
        RowCase{"garbage_between_good_rows",
                row("0200007F:0001") + "\x01\xFF garbage\n\n" + row("0300007F:0002", "01", "7"),
                {{"127.0.0.2", 1, 1, 4242}, {"127.0.0.3", 2, 1, 7}}}),
    test::CaseName());

TEST(ReadTcpTables, NeedsOneOfTheTwoTables) {
  const test::TempFolder proc;
  // With neither table present the result is nullopt, which is not the same as an empty list.
  EXPECT_EQ(read_tcp_tables(proc.path()), std::nullopt);

  proc.write("net/tcp6", std::string(kHeader) + row("00000000000000000000000001000000:0050"));
  EXPECT_EQ(read_tcp_tables(proc.path()), (std::vector<TcpRow>{{"::1", 80, 1, 4242}}));

  proc.write("net/tcp", std::string(kHeader) + row("0200007F:1F90", "01", "1"));
  // With both tables present, net/tcp's rows come before net/tcp6's.
  EXPECT_EQ(read_tcp_tables(proc.path()),
            (std::vector<TcpRow>{{"127.0.0.2", 8080, 1, 1}, {"::1", 80, 1, 4242}}));
}

TEST(SocketOwners, FindsTheLowestProcessHoldingEachSocket) {
  const test::TempFolder proc;
  const auto link = [&](std::string_view fd, std::string_view target) {
    std::filesystem::create_directories((proc / fd).parent_path());
    std::filesystem::create_symlink(target, proc / fd);
  };
  link("10/fd/3", "socket:[77]");
  link("5/fd/4", "socket:[77]");
  link("7/fd/0", "/dev/null");
  link("7/fd/1", "socket:[78");
  link("8/fd/9", "socket:[99]");
  link("self/fd/1", "socket:[88]");                  // not a process id
  std::filesystem::create_directories(proc / "12");  // no fd folder: another user's process

  // Socket 77 is held by processes 10 and 5 and goes to 5, the lower id. Socket 88 is held only
  // under self, which is not a number, and 100 by no process, so neither appears. The malformed
  // socket:[78 link and folder 12, which has no fd folder, are passed over without failing.
  EXPECT_EQ(socket_owners({77, 88, 99, 100}, proc.path()),
            (std::unordered_map<std::uint64_t, std::uint32_t>{{77, 5}, {99, 8}}));
  EXPECT_TRUE(socket_owners({}, proc.path()).empty());
}

// The kernel's own tables: a connection this test opens shows with its owner.
TEST(TcpTables, ShowAConnectionOfThisProcessWithItsOwner) {
  test::LoopbackListener listener("127.0.0.2");
  ASSERT_TRUE(listener.listening());
  const test::LoopbackConnection connection("127.0.0.2", listener.port());
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(listener.accept_one());

  const auto rows = read_tcp_tables();
  ASSERT_TRUE(rows.has_value());
  const auto client = std::find_if(rows->begin(), rows->end(), [&](const TcpRow& r) {
    return r.remote_address == "127.0.0.2" && r.remote_port == listener.port();
  });
  ASSERT_NE(client, rows->end());
  EXPECT_EQ(client->state, kTcpEstablished);
  const auto server = std::find_if(rows->begin(), rows->end(), [&](const TcpRow& r) {
    return r.remote_address == "127.0.0.1" && r.remote_port == connection.local_port();
  });
  ASSERT_NE(server, rows->end());
  EXPECT_EQ(server->state, kTcpEstablished);

  const auto owners = socket_owners({client->inode, server->inode});
  EXPECT_EQ(owners.at(client->inode), own_process_id());
  EXPECT_EQ(owners.at(server->inode), own_process_id());
}

}  // namespace
}  // namespace talvo::platform
