#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/files/system_file.h"

namespace talvo {

// Where our block lies in a hosts file read piece by piece, so that a file of
// any size is searched in bounded memory; the pieces may cut a marker or a
// character anywhere.
class WebBlockFinder {
 public:
  void take(std::span<const unsigned char> piece);

  // Once every piece is in:
  // the whole file is UTF-8 text;
  bool valid_text() const;
  // it holds the start marker somewhere;
  bool holds_start() const { return start_.has_value(); }
  // the bytes of its first block, from the first start marker to the end
  // marker that follows it, with the line break that switching on put before
  // it and its last line's own; none when there is no such block.
  std::optional<platform::ByteRange> block() const;

 private:
  void search(std::uint64_t window_start);
  void check_text(std::span<const unsigned char> piece);

  // The last bytes seen, enough to hold a marker cut by a piece's end.
  std::string window_;
  std::uint64_t offset_ = 0;  // where the next piece starts in the file
  std::optional<std::uint64_t> start_;
  bool line_break_before_ = false;
  std::optional<std::uint64_t> end_;  // just past the end marker
  bool line_break_after_ = false;
  std::string partial_character_;
  bool invalid_text_ = false;
};

}  // namespace talvo
