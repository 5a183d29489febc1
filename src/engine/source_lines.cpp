/*
 * Splits a container source into lines. A source in memory is read straight from its bytes; a
 * source with a file is read a block at a time into a buffer taken from the member room. next
 * looks for a line end in the window from at_ to end_. When no end can be told yet, it moves the
 * unread tail to the buffer's start and reads more. A full block without any line end is handed
 * out as a piece. line_feed_at_ remembers how far the LF search reached, so bytes are not searched
 * again on later calls.
 */
#include "engine/source_lines.h"

#include <algorithm>
#include <span>

namespace talvo::mail {
namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;

}  // namespace

SourceLines::SourceLines(const ContainerSource& source, MemberRoom& room) : source_(source) {
  // A source held in memory gets no block; window reads source_.bytes directly.
  if (source_.file != nullptr) block_ = room.file_block(kBlockBytes);
}

std::optional<Line> SourceLines::next() {
  for (;;) {
    const std::string_view data = window();
    if (const auto end = line_end(data)) return take(data, end->first, end->second, true);
    if (all_read()) {
      if (data.empty()) return std::nullopt;
      // The last line of the source, with no line end.
      return take(data, data.size(), 0, false);
    }
    // Shifts the unread bytes to the front so the next read has room. The remembered LF position
    // moves down with them.
    if (at_ > 0) {
      std::copy(block_.begin() + static_cast<std::ptrdiff_t>(at_),
                block_.begin() + static_cast<std::ptrdiff_t>(end_), block_.begin());
      end_ -= at_;
      line_feed_at_ = line_feed_at_ > at_ ? line_feed_at_ - at_ : 0;
      at_ = 0;
    } else if (end_ == block_.size()) {
      // The block is full and holds no line end. Its content goes out as a piece, and the next
      // piece continues the same line.
      return take(data, data.size(), 0, false);
    }
    read_more();
  }
}

std::size_t SourceLines::next_line_feed(std::string_view data) {
  // Searches again only when the last search found no LF (the window may have grown since) or when
  // the LF found was already taken. The search resumes where the last one stopped.
  if (!line_feed_found_ || line_feed_at_ < at_) {
    const std::size_t from = std::max(line_feed_at_, at_) - at_;
    const std::size_t found = data.find('\n', std::min(from, data.size()));
    line_feed_found_ = found != std::string_view::npos;
    line_feed_at_ = at_ + (line_feed_found_ ? found : data.size());
  }
  return line_feed_found_ ? line_feed_at_ - at_ : std::string_view::npos;
}

std::optional<std::pair<std::size_t, std::size_t>> SourceLines::line_end(std::string_view data) {
  const std::size_t line_feed = next_line_feed(data);
  const std::size_t carriage_return = data.substr(0, line_feed).find('\r');
  if (carriage_return == std::string_view::npos) {
    if (line_feed == std::string_view::npos) return std::nullopt;
    return std::pair{line_feed + 1, std::size_t{1}};
  }
  // For "ab\r\ncd", the LF is at 3 and the CR at 2, so the line takes 4 bytes with a 2-byte
  // ending.
  if (carriage_return + 1 == line_feed) return std::pair{line_feed + 1, std::size_t{2}};
  // A CR last in the window may be the first half of a CRLF.
  if (carriage_return + 1 == data.size() && !all_read()) return std::nullopt;
  // A lone CR ends the line. For "ab\rcd\n" the line takes 3 bytes with a 1-byte ending.
  return std::pair{carriage_return + 1, std::size_t{1}};
}

std::string_view SourceLines::window() const {
  const unsigned char* base = source_.file == nullptr ? source_.bytes.data() : block_.data();
  const std::size_t end = source_.file == nullptr ? source_.bytes.size() : end_;
  return {reinterpret_cast<const char*>(base) + at_, end - at_};
}

Line SourceLines::take(std::string_view data, std::size_t length, std::size_t ending, bool whole) {
  Line line{data.substr(0, length - ending), data.substr(length - ending, ending), !continues_};
  at_ += length;
  // Set when a piece was cut before its line end and more bytes follow. The next Line then has
  // starts_line false.
  continues_ = !whole && !ended_at(at_);
  return line;
}

bool SourceLines::ended_at(std::size_t at) const {
  return source_.file == nullptr ? at >= source_.bytes.size() : ended_ && at >= end_;
}

void SourceLines::read_more() {
  const std::optional<std::size_t> count = source_.read(read_offset_, block_.subspan(end_));
  // A failed read is recorded and also ends the source; nothing after it is read.
  if (!count) failed_ = true;
  if (!count || *count == 0) {
    ended_ = true;
    return;
  }
  end_ += *count;
  read_offset_ += *count;
}

}  // namespace talvo::mail
