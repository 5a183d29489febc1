#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/member_limits.h"

namespace talvo::mail {

// One line of the source without its line end. A line longer than a block
// comes in pieces: only the first one starts the line.
struct Line {
  std::string_view text;
  std::string_view ending;  // "\n" or "\r\n"; empty at the end of the source or of a piece
  bool starts_line = true;
};

// The lines of the source in order, read a block at a time from a file.
class SourceLines {
 public:
  explicit SourceLines(const ContainerSource& source);

  // The next line, valid until the next call; none at the end.
  std::optional<Line> next();

  bool failed() const { return failed_; }

 private:
  std::string_view window() const;
  Line take(std::string_view data, std::size_t length, bool whole);
  bool ended_at(std::size_t at) const;
  void read_more();

  const ContainerSource& source_;
  std::vector<unsigned char> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::uint64_t read_offset_ = 0;
  bool ended_ = false;
  bool continues_ = false;
  bool failed_ = false;
};

}  // namespace talvo::mail
