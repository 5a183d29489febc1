#include "network/connection_rows.h"

#include <unordered_set>

#include <fmt/format.h>

#include "platform/unicode.h"

namespace talvo {
namespace {

bool is_left_out(std::string_view remote) {
  return remote == "127.0.0.1" || remote == "::1" || remote == "0.0.0.0";
}

std::vector<std::string_view> pieces_of(std::string_view line) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t bar = line.find('|');
    pieces.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) return pieces;
    line.remove_prefix(bar + 1);
  }
}

std::string trimmed(std::string_view text) {
  return std::string(platform::trim_white_space(text));
}

}  // namespace

std::uint32_t read_u32_or_zero(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<ConnectionLine> parse_connection_output(std::string_view output) {
  std::vector<ConnectionLine> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);

    const std::vector<std::string_view> pieces = pieces_of(platform::trim_white_space(line));
    if (pieces.size() < 4) continue;
    lines.push_back(ConnectionLine{trimmed(pieces[0]), read_u32_or_zero(trimmed(pieces[1])),
                                   trimmed(pieces[2]), read_u32_or_zero(trimmed(pieces[3]))});
  }
  return lines;
}

std::vector<NetConnection> merge_connections(const std::vector<ConnectionLine>& lines,
                                             const ProcessNames& names) {
  std::vector<NetConnection> list;
  std::unordered_set<std::string> taken;
  for (const ConnectionLine& line : lines) {
    if (is_left_out(line.remote)) continue;
    const auto name = names.find(line.pid);
    std::string process = name != names.end() ? name->second : fmt::format("PID {}", line.pid);
    if (taken.insert(fmt::format("{}:{}:{}", line.remote, line.port, process)).second) {
      list.push_back(NetConnection{line.remote, line.port, line.state, std::move(process)});
    }
    if (list.size() == kConnectionCap) break;
  }
  return list;
}

}  // namespace talvo
