/*
 * Implements what every container reader shares. It reads a container's bytes whether they are all
 * in memory or partly still in the open file, and it records the first unscanned member under its
 * path. It also writes the French reasons for each limit, with sizes and counts in the scan's own
 * style.
 */
#include "engine/member_limits.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/files/file_head.h"

namespace talvo {
namespace {

constexpr std::uint64_t kKibibyte = 1024;
constexpr std::uint64_t kMebibyte = 1024 * kKibibyte;

// "64 Mo", "512 Ko": the sizes as the scan's other sentences write them.
std::string size_text(std::uint64_t bytes) {
  // The largest exact unit is used: 67,108,864 gives "64 Mo", 2,048 gives "2 Ko", and 1,536 gives
  // "1536 octets".
  if (bytes >= kMebibyte && bytes % kMebibyte == 0) return fmt::format("{} Mo", bytes / kMebibyte);
  if (bytes >= kKibibyte && bytes % kKibibyte == 0) return fmt::format("{} Ko", bytes / kKibibyte);
  return fmt::format("{} octets", bytes);
}

// Thousands set apart by a narrow no-break space, as the page writes numbers.
std::string count_text(std::uint64_t count) {
  std::string digits = std::to_string(count);
  // Spaces are inserted from the right, which leaves the positions still to come unchanged.
  // "1234567" becomes "1234 567", then "1 234 567".
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, "\u202f");
  return digits;
}

}  // namespace

std::optional<std::size_t> ContainerSource::read(std::uint64_t offset,
                                                 std::span<unsigned char> out) const {
  // Reading at or past the end gives 0 bytes, which is not a failure.
  if (offset >= size) return 0;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size - offset));
  if (file != nullptr) {
    // What the scan read of the file already is not read again.
    std::size_t done = 0;
    // The bytes already in memory are copied, and only the rest is read from the file. With a
    // 4,096-byte head, asking for 200 bytes at offset 4,000 copies 96 and reads 104 from offset
    // 4,096.
    if (offset < bytes.size()) {
      done = std::min<std::size_t>(wanted, bytes.size() - static_cast<std::size_t>(offset));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), done, out.begin());
    }
    while (done < wanted) {
      const std::optional<std::size_t> count =
          platform::read_at(*file, offset + done, out.subspan(done, wanted - done));
      if (!count) return std::nullopt;
      // A file shorter than `size` ends the read with fewer bytes.
      if (*count == 0) break;
      done += *count;
    }
    return done;
  }
  // Without a file, `bytes` must cover all of `size`, as in_memory makes it.
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), wanted, out.begin());
  return wanted;
}

void leave_unscanned(MemberBudget& budget, std::string_view member, std::string why) {
  ++budget.unscanned;
  // Every unscanned member is counted, but only the first keeps its place and reason.
  if (budget.first_unscanned) return;
  std::string where = budget.container;
  // The separator goes in only between two non-empty names, so an empty member names the container
  // alone.
  if (!where.empty() && !member.empty()) where += " → ";
  where += member;
  budget.first_unscanned = UnscannedMember{std::move(where), std::move(why)};
}

std::string past_member_cap(const MemberLimits& limits) {
  return fmt::format("lu en partie : seuls les {} du début sont analysés",
                     size_text(limits.member_bytes));
}

std::string past_decoded_budget(const MemberLimits& limits) {
  return fmt::format("au-delà de {} décompressés pour un même fichier",
                     size_text(limits.decoded_bytes));
}

std::string past_member_count(const MemberLimits& limits) {
  return fmt::format("au-delà de {} éléments pour un même fichier", count_text(limits.members));
}

std::string past_depth(const MemberLimits& limits) {
  return fmt::format("au-delà de {} niveaux d’imbrication", limits.depth);
}

std::string past_mail_size(const MemberLimits& limits) {
  return fmt::format("courriel ou boîte aux lettres de plus de {}",
                     size_text(limits.mailbox_bytes));
}

}  // namespace talvo
