#include "network/connections.h"

#include <unordered_set>

#include "network/connection_rows.h"
#include "platform/powershell.h"
#include "platform/process_table.h"
#include "platform/tcp_table.h"
#include "platform/unicode.h"

namespace talvo {
namespace {

ProcessNames process_names(const std::filesystem::path& proc) {
  ProcessNames names;
  for (const platform::ProcessInfo& process : platform::list_processes(proc)) {
    names.emplace(process.pid, platform::replace_invalid_utf8(process.name));
  }
  return names;
}

// The established sockets as the script would print them.
std::vector<ConnectionLine> established_lines(const std::vector<platform::TcpRow>& rows,
                                              const std::filesystem::path& proc) {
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

std::vector<NetConnection> list_connections(const std::filesystem::path& proc) {
  if (const auto rows = platform::read_tcp_tables(proc)) {
    const std::vector<ConnectionLine> lines = established_lines(*rows, proc);
    return merge_connections(lines, process_names(proc));
  }
  const auto output = platform::run_powershell(kConnectionsScript);
  if (!output) return {};
  return merge_connections(parse_connection_output(*output), process_names(proc));
}

}  // namespace talvo
