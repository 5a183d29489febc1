#pragma once

#include <cstdint>

#include "engine/member_room.h"
#include "engine/rule_scanner.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"

namespace talvo {

// The head of a file, read piece by piece through the scanner's prefilter.
struct HeadPieces {
  bool read = false;  // false: the file could not be read, or is no regular file
  // True: reading stopped at the piece that holds a literal; the head must be
  // matched whole.
  bool holds_a_literal = false;
  std::uint64_t bytes = 0;      // read
  std::uint64_t file_size = 0;  // when it was opened
  platform::FileIdentity identity;
};

// Reads the bytes read_file_head_kept reads of an open file (from its start
// up to its size when opened, or to its end when that size is 0, never past
// `cap`) a piece at a time, the first piece into `first` and each later one
// into the room's file block, so that a head without any literal is known
// clean without ever being held whole. The scanner has started its pieces.
HeadPieces read_head_in_pieces(const platform::Descriptor& file, std::uint64_t cap,
                               RuleScanner& scanner, ByteBuffer& first, MemberRoom& room);

}  // namespace talvo
