/*
 * Reads the kernel's TCP socket tables under a proc root into rows, and finds which process holds
 * each socket inode. read_tcp_tables reads net/tcp and net/tcp6 under a size cap and hands each
 * text to parse_tcp_table, which cuts it into lines for parse_row. parse_row checks the slot
 * field, decodes both endpoints through endpoint and address_text, and keeps only the remote
 * endpoint, the state and the inode. socket_owners then walks the process ids and, through
 * add_socket_owner, reads each process's fd links, recording the first process found for each
 * inode asked for.
 */
#include "platform/proc/tcp_table.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/files/file_read.h"
#include "platform/files/folder_listing.h"
#include "platform/files/link_target.h"
#include "platform/proc/proc_text.h"
#include "platform/proc/process_ids.h"

namespace talvo::platform {
namespace {

// Far above the table of a machine with a million connections.
constexpr std::size_t kTcpTableCap = 256u << 20;

// The kernel prints each 32-bit word of the address as the number its bytes
// make in this machine's order; copying the number back restores the bytes.
std::optional<std::string> address_text(std::string_view hex) {
  // Eight hex digits are one IPv4 word and 32 are four IPv6 words; any other length is not an
  // address. On a little-endian machine "0100007F" parses to 0x0100007F, stored as bytes 7F 00 00
  // 01, which inet_ntop writes as 127.0.0.1.
  const bool ipv6 = hex.size() == 32;
  if (hex.size() != 8 && !ipv6) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  // One pass for IPv4, four for IPv6; word n fills bytes 4n to 4n+3.
  for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
    const auto value = whole_number<std::uint32_t>(hex.substr(word * 8, 8), 16);
    if (!value) return std::nullopt;
    std::memcpy(bytes.data() + word * 4, &*value, 4);
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text) == nullptr) {
    return std::nullopt;
  }
  return std::string(text);
}

// "0100007F:0016": the address, a colon and the port, both in hexadecimal.
std::optional<std::pair<std::string, std::uint16_t>> endpoint(std::string_view text) {
  // The hex address holds no colon, even for IPv6, so the first colon is the separator; a port of
  // "0016" parses as 22.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto address = address_text(text.substr(0, colon));
  const auto port = whole_number<std::uint16_t>(text.substr(colon + 1), 16);
  if (!address || !port) return std::nullopt;
  return std::pair{std::move(*address), *port};
}

// "  0: local remote st tx:rx tr:when retrnsmt uid timeout inode ..."
std::optional<TcpRow> parse_row(std::string_view line) {
  const std::vector<std::string_view> fields = split_blanks(line);
  // Fields are the slot ("0:"), local, remote, state and, at index 9, the inode; the header line
  // begins with "sl", which has no colon, so it is dropped here.
  if (fields.size() < 10 || !fields[0].ends_with(':')) return std::nullopt;
  if (!whole_number<std::uint64_t>(fields[0].substr(0, fields[0].size() - 1), 10)) {
    return std::nullopt;
  }
  auto remote = endpoint(fields[2]);
  const auto state = whole_number<std::uint8_t>(fields[3], 16);
  const auto inode = whole_number<std::uint64_t>(fields[9], 10);
  // The local endpoint is only checked for form and then discarded.
  if (!endpoint(fields[1]) || !remote || !state || !inode) return std::nullopt;
  return TcpRow{std::move(remote->first), remote->second, *state, *inode};
}

std::optional<std::uint64_t> socket_inode(std::string_view link) {
  constexpr std::string_view kPrefix = "socket:[";
  // "socket:[12345]" gives 12345; links to pipes or files give none.
  if (!link.starts_with(kPrefix) || !link.ends_with(']')) return std::nullopt;
  return whole_number<std::uint64_t>(link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1),
                                     10);
}

// The socket inodes that one process holds, added to `owners` with its id.
void add_socket_owner(const std::filesystem::path& fd_folder, std::uint32_t pid,
                      const std::unordered_set<std::uint64_t>& inodes,
                      std::unordered_map<std::uint64_t, std::uint32_t>& owners) {
  std::expected<FolderListing, int> listing = open_listing(AT_FDCWD, fd_folder.c_str());
  if (!listing) return;  // ended, or not ours to see
  for (;;) {
    const std::expected<std::optional<ListedName>, int> entry = listing->next();
    if (!entry || !*entry) return;
    const char* name = (*entry)->name.data();
    const std::expected<std::string, int> target = read_link_at(listing->handle(), name);
    // A descriptor closed between the listing and the read is passed over.
    if (!target) continue;
    const auto inode = socket_inode(*target);
    // try_emplace keeps the process found first; a later holder of the same socket does not
    // replace it.
    if (inode && inodes.contains(*inode)) owners.try_emplace(*inode, pid);
  }
}

}  // namespace

std::vector<TcpRow> parse_tcp_table(std::string_view text) {
  std::vector<TcpRow> rows;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    if (auto row = parse_row(text.substr(0, end))) rows.push_back(std::move(*row));
    // The last line may lack its newline, so the skip is capped at the text's end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return rows;
}

std::optional<std::vector<TcpRow>> read_tcp_tables(const std::filesystem::path& root) {
  const auto ipv4 = read_file(root / "net" / "tcp", {.cap = kTcpTableCap});
  const auto ipv6 = read_file(root / "net" / "tcp6", {.cap = kTcpTableCap});
  if (!ipv4 && !ipv6) return std::nullopt;
  std::vector<TcpRow> rows = ipv4 ? parse_tcp_table(*ipv4) : std::vector<TcpRow>();
  if (ipv6) {
    std::vector<TcpRow> more = parse_tcp_table(*ipv6);
    rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
  }
  return rows;
}

std::unordered_map<std::uint64_t, std::uint32_t> socket_owners(
    const std::unordered_set<std::uint64_t>& inodes, const std::filesystem::path& root) {
  std::unordered_map<std::uint64_t, std::uint32_t> owners;
  // No inodes asked for means the process folders are not walked at all.
  if (inodes.empty()) return owners;
  const std::expected<std::vector<std::uint32_t>, int> pids = list_process_ids(root);
  if (!pids) return owners;
  for (const std::uint32_t pid : *pids) {
    add_socket_owner(root / std::to_string(pid) / "fd", pid, inodes, owners);
    // Every inode has an owner, so the remaining processes need not be read.
    if (owners.size() == inodes.size()) break;
  }
  return owners;
}

}  // namespace talvo::platform
