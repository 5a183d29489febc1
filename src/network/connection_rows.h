#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/command_records.h"

namespace talvo {

// One connection as a source reports it, before the rules of the list apply.
struct ConnectionLine {
  std::string remote;
  std::uint32_t port = 0;
  std::string state;
  std::uint32_t pid = 0;

  bool operator==(const ConnectionLine&) const = default;
};

// Process id to executable name.
using ProcessNames = std::unordered_map<std::uint32_t, std::string>;

inline constexpr std::size_t kConnectionCap = 60;

// The list's rules: the remote texts "127.0.0.1", "::1" and "0.0.0.0" left
// out, the process named (or "PID {id}"), repeats of remote, port and process
// dropped, at most 60 entries, in the sources' order.
std::vector<NetConnection> merge_connections(const std::vector<ConnectionLine>& lines,
                                             const ProcessNames& names);

}  // namespace talvo
