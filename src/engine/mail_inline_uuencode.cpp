/*
 * Finds uuencoded blocks in text that arrives in chunks. `take` splits the bytes into lines,
 * carrying an unfinished line across calls in `line_`, and hands each whole line to `line`. A
 * "begin" line opens a PartDecoder; that line and every line after it are fed with a newline. An
 * "end" line finishes the block and hands it, with its name, to the visitor. `finish` handles a
 * last line without '\n' and a block still open when the text ends.
 */
#include "engine/mail_inline_uuencode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/mail_blank_bytes.h"
#include "platform/base/unicode.h"

namespace talvo::mail {
namespace {

// Far above a uuencoded line (61 bytes) or a "begin" line's name: a longer
// line is none of them.
constexpr std::size_t kLineCap = 4096;

std::string_view without_blank_end(std::string_view line) {
  while (!line.empty() && is_blank_byte(line.back())) line.remove_suffix(1);
  return line;
}

bool is_octal(char c) {
  return c >= '0' && c <= '7';
}

// "begin 644 name": the name, as the block's mode is followed by it; none
// for any other line.
std::optional<std::string> begin_line_name(std::string_view line) {
  if (!line.starts_with("begin ")) return std::nullopt;
  line.remove_prefix(6);
  const std::size_t digits =
      static_cast<std::size_t>(std::ranges::find_if_not(line, is_octal) - line.begin());
  // The mode must be 3 or 4 octal digits followed by a space. "begin 644 a.txt" gives "a.txt",
  // "begin 644 " gives an empty name, and "begin 644" gives none.
  if (digits < 3 || digits > 4 || digits >= line.size() || line[digits] != ' ') {
    return std::nullopt;
  }
  return platform::replace_invalid_utf8(without_blank_end(line.substr(digits + 1)));
}

}  // namespace

bool InlineUudecode::take(std::span<const unsigned char> text, const InlineBlockVisitor& visit) {
  std::string_view rest(reinterpret_cast<const char*>(text.data()), text.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    // A line that outgrows kLineCap stops being stored and is flagged. At its newline the whole
    // line is dropped, even inside a block.
    if (line_.size() + piece.size() > kLineCap) {
      line_too_long_ = true;
    } else {
      line_.append(piece);
    }
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
    // The flag is reset here so that the next line starts unflagged.
    const bool too_long = std::exchange(line_too_long_, false);
    std::string whole = std::move(line_);
    line_.clear();
    if (!too_long && line(whole, visit)) return true;
  }
  return false;
}

bool InlineUudecode::finish(const InlineBlockVisitor& visit) {
  if (!line_.empty() && !line_too_long_ && line(line_, visit)) return true;
  // A block with no end line is still finished and handed to the visitor.
  return block_ && end_block(visit);
}

bool InlineUudecode::line(std::string_view text, const InlineBlockVisitor& visit) {
  const std::string_view trimmed = without_blank_end(text);
  if (!block_) {
    std::optional<std::string> name = begin_line_name(trimmed);
    if (!name) return false;
    name_ = std::move(*name);
    block_.emplace(GMIME_CONTENT_ENCODING_UUENCODE, budget_);
  }
  // Blanks and the line end were trimmed, so each line is fed again with a single '\n'. The begin
  // line itself is fed too.
  block_->feed(trimmed);
  block_->feed("\n");
  // A line counts as "end" only after its trailing blanks are dropped.
  return trimmed == "end" && end_block(visit);
}

bool InlineUudecode::end_block(const InlineBlockVisitor& visit) {
  block_->finish();
  const bool found = visit(name_, *block_);
  // Resetting lets a later begin line open a new block.
  block_.reset();
  return found;
}

}  // namespace talvo::mail
