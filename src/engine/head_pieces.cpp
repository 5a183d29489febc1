/*
 * Reads an open file's head a piece at a time, passing each piece through the scanner's literal
 * check. It stops at the first piece that holds a literal, so the caller knows the head must be
 * matched whole.
 */
#include "engine/head_pieces.h"

#include <algorithm>
#include <optional>

#include "platform/files/file_head.h"

namespace talvo {
namespace {

// Large enough for what tells a container by its first bytes (64 KiB of mail
// header fields).
constexpr std::size_t kPieceBytes = 1024 * 1024;

}  // namespace

HeadPieces read_head_in_pieces(const platform::Descriptor& file, std::uint64_t cap,
                               RuleScanner& scanner, ByteBuffer& first, MemberRoom& room) {
  HeadPieces head;
  const std::optional<std::uint64_t> size = platform::regular_file_size(file);
  const std::optional<platform::FileIdentity> identity = platform::identity_of_handle(file.get());
  // When the size or identity of the handle cannot be taken, the result goes back with `read`
  // still false.
  if (!size || !identity) return head;
  head.file_size = *size;
  head.identity = *identity;
  const std::uint64_t expected = std::min(*size, cap);
  first.clear();
  // An `expected` of 0 means the size was 0 when opened, so reading runs until a read returns
  // nothing, still under `cap`. For example, size 3 MiB with a cap of 2 MiB gives two pieces of 1
  // MiB.
  while (head.bytes < cap && (expected == 0 || head.bytes < expected)) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, cap - head.bytes));
    const std::span<unsigned char> piece =
        head.bytes == 0 ? first.room(wanted) : room.file_block(wanted);
    const std::optional<std::size_t> count = platform::read_at(file, head.bytes, piece);
    // A failed read returns with `read` false, even after earlier pieces were read.
    if (!count) return head;
    if (*count == 0) break;
    if (head.bytes == 0) first.commit(*count);
    head.bytes += *count;
    if (!scanner.clean_so_far(piece.first(*count))) {
      head.holds_a_literal = true;
      break;
    }
  }
  head.read = true;
  return head;
}

}  // namespace talvo
