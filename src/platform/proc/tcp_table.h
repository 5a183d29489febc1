#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace talvo::platform {

// One TCP socket of the kernel's tables (/proc/net/tcp and tcp6).
struct TcpRow {
  std::string remote_address;  // dotted IPv4 or IPv6 text, as inet_ntop writes it
  std::uint16_t remote_port = 0;
  std::uint8_t state = 0;  // the kernel's state number: 1 is established
  std::uint64_t inode = 0;

  bool operator==(const TcpRow&) const = default;
};

inline constexpr std::uint8_t kTcpEstablished = 1;

// The rows of one table text, IPv4 or IPv6 by the length of the addresses.
// The header line and malformed rows are passed over.
std::vector<TcpRow> parse_tcp_table(std::string_view text);

// The IPv4 rows, then the IPv6 ones, of `root`/net. None when neither table
// can be read (no /proc on this system); a missing IPv6 table alone is empty.
std::optional<std::vector<TcpRow>> read_tcp_tables(const std::filesystem::path& root = "/proc");

// For each of the socket inodes, the lowest process id that holds it open,
// found through the `root`/<pid>/fd links ("socket:[inode]"). Processes whose
// descriptors cannot be read (other users') are passed over.
std::unordered_map<std::uint64_t, std::uint32_t> socket_owners(
    const std::unordered_set<std::uint64_t>& inodes, const std::filesystem::path& root = "/proc");

}  // namespace talvo::platform
