#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/member_room.h"
#include "platform/files/descriptor.h"

namespace talvo {

// What one scanned file may cost in members, against archive bombs: nested
// containers opened down to `depth` (the file's own members are depth 1),
// `member_bytes` read of each member, `decoded_bytes` and `members` for the
// file with everything nested in it, and an archive whose decoded members
// pass `ratio` times its own size (once past `ratio_floor`) is stopped there.
struct MemberLimits {
  std::size_t depth = 3;
  std::uint64_t member_bytes = 64ull * 1024 * 1024;
  std::uint64_t decoded_bytes = 256ull * 1024 * 1024;
  std::uint64_t members = 10'000;
  std::uint64_t ratio = 100;
  std::uint64_t ratio_floor = 1024 * 1024;
  std::uint64_t mailbox_bytes = 256ull * 1024 * 1024;
};

// Where a member that could not be scanned lies and why, as the scan's
// result names it.
struct UnscannedMember {
  std::string where;  // its path in the scanned file ("a.zip → b.bin"); empty: the file itself
  std::string why;

  bool operator==(const UnscannedMember&) const = default;
};

// What the members of one scanned file have used so far, every nested level
// alike. A member that could not be scanned (encrypted, broken, past a
// limit) adds 1 to `unscanned`; once a limit of the whole file is reached,
// `spent` ends every reader. The readers put what they read in the scanning
// thread's `room`.
struct MemberBudget {
  const MemberLimits& limits;
  MemberRoom& room;
  std::uint64_t decoded = 0;
  std::uint64_t members = 0;
  std::uint64_t unscanned = 0;
  std::optional<UnscannedMember> first_unscanned = std::nullopt;
  // The container being read, as a path in the scanned file; empty for the
  // file itself.
  std::string container = {};
  bool spent = false;
};

// Counts one member of the container being read as unscanned (`member`
// empty: the container as a whole); the first one keeps its reason.
void leave_unscanned(MemberBudget& budget, std::string_view member, std::string why);

// Why a member was left, for the limits that every container shares.
std::string past_member_cap(const MemberLimits& limits);
std::string past_decoded_budget(const MemberLimits& limits);
std::string past_member_count(const MemberLimits& limits);
std::string past_depth(const MemberLimits& limits);
std::string past_mail_size(const MemberLimits& limits);
inline constexpr std::string_view kEncryptedMember = "chiffré";

// The bytes of a container: all of them in memory, or read through the open
// file whose head (`bytes`, where given) the scan read.
struct ContainerSource {
  std::span<const unsigned char> bytes;
  const platform::Descriptor* file = nullptr;
  std::uint64_t size = 0;

  static ContainerSource in_memory(std::span<const unsigned char> bytes) {
    return {bytes, nullptr, bytes.size()};
  }

  // Copies the bytes from `offset` on into `out`, fewer at the end; none when
  // the file could not be read.
  std::optional<std::size_t> read(std::uint64_t offset, std::span<unsigned char> out) const;
};

// Takes one member, its name and the bytes read of it; true ends the reading
// there (a threat was found).
using MemberVisitor =
    std::function<bool(std::string_view name, std::span<const unsigned char> bytes)>;

}  // namespace talvo
