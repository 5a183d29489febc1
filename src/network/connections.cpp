/*
 * Builds the connection list from the kernel's TCP tables under proc. Established rows are picked,
 * and their socket inodes are matched to owning processes through socket_owners. The process table
 * supplies names, and then merge_connections applies the list's rules. A socket with no owner
 * found gets pid 0, which becomes "PID 0" unless the name table has an entry for 0. Unreadable
 * tables give the fixed French failure text rather than an empty list.
 */
#include "network/connections.h"

#include <unordered_set>

#include "network/connection_rows.h"
#include "platform/base/unicode.h"
#include "platform/proc/process_table.h"
#include "platform/proc/tcp_table.h"

namespace talvo {
namespace {

ProcessNames process_names(const std::filesystem::path& proc) {
  ProcessNames names;
  for (const platform::ProcessInfo& process : platform::list_processes(proc)) {
    // Names are made valid UTF-8 before they reach the list. emplace keeps the first name when a
    // pid repeats.
    names.emplace(process.pid, platform::replace_invalid_utf8(process.name));
  }
  return names;
}

// The established sockets, each with the process that holds it.
std::vector<ConnectionLine> established_lines(const std::vector<platform::TcpRow>& rows,
                                              const std::filesystem::path& proc) {
  // All established inodes are gathered first, so owners are looked up in one call for the whole
  // set rather than once per row.
  std::unordered_set<std::uint64_t> inodes;
  for (const platform::TcpRow& row : rows) {
    if (row.state == platform::kTcpEstablished) inodes.insert(row.inode);
  }
  const auto owners = platform::socket_owners(inodes, proc);
  std::vector<ConnectionLine> lines;
  for (const platform::TcpRow& row : rows) {
    if (row.state != platform::kTcpEstablished) continue;
    const auto owner = owners.find(row.inode);
    lines.push_back(ConnectionLine{row.remote_address, row.remote_port, "Established",
                                   owner != owners.end() ? owner->second : 0});
  }
  return lines;
}

}  // namespace

std::expected<std::vector<NetConnection>, std::string> list_connections(
    const std::filesystem::path& proc) {
  const auto rows = platform::read_tcp_tables(proc);
  if (!rows) return std::unexpected(std::string(kTablesUnreadable));
  return merge_connections(established_lines(*rows, proc), process_names(proc));
}

}  // namespace talvo
