#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
  // Looks for what is still missing in `view`, which starts at `view_start`
  // in the file; `before` is the byte before it, where there is one.
  void search(std::string_view view, std::uint64_t view_start, std::optional<char> before);
  void check_text(std::string_view piece);

  // The last bytes seen, enough to hold a marker cut by a piece's end with
  // the byte before it: the pieces themselves are never copied.
  std::string tail_;
  std::uint64_t offset_ = 0;  // where the next piece starts in the file
  std::optional<std::uint64_t> start_;
  bool line_break_before_ = false;
  std::optional<std::uint64_t> end_;  // just past the end marker
  bool line_break_after_ = false;
  bool after_seen_ = false;  // the byte after the end marker, or the file's end
  std::string partial_character_;
  bool invalid_text_ = false;
};

}  // namespace talvo
