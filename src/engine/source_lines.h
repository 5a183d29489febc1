#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/member_limits.h"

namespace talvo::mail {

// One line of the source without its line end. A line longer than a block
// comes in pieces: only the first one starts the line. A CR that no LF
// follows ends a line as well, as old mail programs wrote them.
struct Line {
  std::string_view text;
  // "\n", "\r\n" or "\r"; empty at the end of the source or of a piece
  std::string_view ending;
  bool starts_line = true;
};

// The lines of the source in order, read a block at a time from a file.
class SourceLines {
 public:
  // A source read through its file is read into the room's file block.
  SourceLines(const ContainerSource& source, MemberRoom& room);

  // The next line, valid until the next call; none at the end.
  std::optional<Line> next();

  bool failed() const { return failed_; }

 private:
  std::string_view window() const;
  // Where the window's first line ends and how long its end is; none while
  // more of the source must be read to tell.
  std::optional<std::pair<std::size_t, std::size_t>> line_end(std::string_view data);
  std::size_t next_line_feed(std::string_view data);
  Line take(std::string_view data, std::size_t length, std::size_t ending, bool whole);
  bool ended_at(std::size_t at) const;
  bool all_read() const { return source_.file == nullptr || ended_; }
  void read_more();

  const ContainerSource& source_;
  std::span<unsigned char> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  // The next LF found, or how far none was, from the window's start: each
  // byte is searched once, whatever the lines' ends.
  std::size_t line_feed_at_ = 0;
  bool line_feed_found_ = false;
  std::uint64_t read_offset_ = 0;
  bool ended_ = false;
  bool continues_ = false;
  bool failed_ = false;
};

}  // namespace talvo::mail
