#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// An unsigned 32-bit decimal number with at most one leading '+'; 0 for an
// empty text, any other character or an overflow.
std::uint32_t read_u32_or_zero(std::string_view text);

// The lines "remote|port|state|pid" of the connections script, each trimmed
// and its pieces trimmed; lines of fewer than four pieces are passed over.
std::vector<ConnectionLine> parse_connection_output(std::string_view output);

// The list's rules: the remote texts "127.0.0.1", "::1" and "0.0.0.0" left
// out, the process named (or "PID {id}"), repeats of remote, port and process
// dropped, at most 60 entries, in the sources' order.
std::vector<NetConnection> merge_connections(const std::vector<ConnectionLine>& lines,
                                             const ProcessNames& names);

}  // namespace talvo
