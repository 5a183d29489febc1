/*
 * Turns raw connection lines into the displayed list. Lines whose remote is loopback or the
 * unspecified address are skipped. Each pid is replaced by its process name. One entry is kept per
 * remote, port and process, and the loop stops once the cap is reached.
 */
#include "network/connection_rows.h"

#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

namespace talvo {
namespace {

bool is_left_out(std::string_view remote) {
  return remote == "127.0.0.1" || remote == "::1" || remote == "0.0.0.0";
}

}  // namespace

std::vector<NetConnection> merge_connections(const std::vector<ConnectionLine>& lines,
                                             const ProcessNames& names) {
  std::vector<NetConnection> list;
  std::unordered_set<std::string> taken;
  for (const ConnectionLine& line : lines) {
    if (is_left_out(line.remote)) continue;
    const auto name = names.find(line.pid);
    std::string process = name != names.end() ? name->second : fmt::format("PID {}", line.pid);
    // The key joins remote, port and process, so two lines that differ only in state keep the
    // first line's state. Skipped and repeated lines never count towards the cap.
    if (taken.insert(fmt::format("{}:{}:{}", line.remote, line.port, process)).second) {
      list.push_back(NetConnection{line.remote, line.port, line.state, std::move(process)});
    }
    if (list.size() == kConnectionCap) break;
  }
  return list;
}

}  // namespace talvo
