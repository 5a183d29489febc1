#include "network/web_block_finder.h"

#include <algorithm>
#include <string_view>

#include "network/web_protection.h"
#include "platform/base/unicode.h"

namespace talvo {
namespace {

// Enough of the bytes before a piece for a marker that the piece's start cut,
// and the byte before it.
constexpr std::size_t kKept = kWebBlockStart.size() + 1;
static_assert(kWebBlockEnd.size() == kWebBlockStart.size());

bool continues_character(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// How many bytes the character that `lead` starts has; 1 for a byte that
// starts none, which the check then refuses.
std::size_t character_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Where a character cut by the end of `bytes` starts; the size when none is.
std::size_t cut_character_at(std::string_view bytes) {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (continues_character(byte)) continue;
    return character_length(byte) > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace

void WebBlockFinder::take(std::span<const unsigned char> bytes) {
  const std::string_view piece(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  check_text(piece);
  if (!after_seen_ && !piece.empty()) {
    // Where the tail and the piece meet, then the piece itself.
    std::string seam = tail_;
    seam.append(piece.substr(0, kKept));
    search(seam, offset_ - tail_.size(), std::nullopt);
    search(piece, offset_, tail_.empty() ? std::nullopt : std::optional<char>(tail_.back()));
    tail_.append(piece.substr(piece.size() - std::min(piece.size(), kKept)));
    if (tail_.size() > kKept) tail_.erase(0, tail_.size() - kKept);
  }
  offset_ += piece.size();
}

void WebBlockFinder::search(std::string_view view, std::uint64_t view_start,
                            std::optional<char> before) {
  if (!start_) {
    const std::size_t at = view.find(kWebBlockStart);
    if (at == std::string_view::npos) return;
    start_ = view_start + at;
    line_break_before_ = at > 0 ? view[at - 1] == '\n' : before == '\n';
  }
  if (!end_) {
    const std::uint64_t after_start = *start_ + kWebBlockStart.size();
    const std::uint64_t from = after_start > view_start ? after_start - view_start : 0;
    if (from > view.size()) return;
    const std::size_t at = view.find(kWebBlockEnd, static_cast<std::size_t>(from));
    if (at == std::string_view::npos) return;
    end_ = view_start + at + kWebBlockEnd.size();
  }
  // The byte after the end marker may come with the next piece.
  if (*end_ >= view_start && *end_ < view_start + view.size()) {
    line_break_after_ = view[static_cast<std::size_t>(*end_ - view_start)] == '\n';
    after_seen_ = true;
  }
}

void WebBlockFinder::check_text(std::string_view piece) {
  if (invalid_text_) return;
  if (!partial_character_.empty()) {
    // The character the last piece cut, completed from this one.
    const std::size_t length =
        character_length(static_cast<unsigned char>(partial_character_.front()));
    const std::size_t taken = std::min(length - partial_character_.size(), piece.size());
    partial_character_.append(piece.substr(0, taken));
    piece.remove_prefix(taken);
    if (partial_character_.size() < length) return;
    invalid_text_ = !platform::is_valid_utf8(partial_character_);
    partial_character_.clear();
  }
  const std::size_t cut = cut_character_at(piece);
  invalid_text_ = invalid_text_ || !platform::is_valid_utf8(piece.substr(0, cut));
  partial_character_ = piece.substr(cut);
}

bool WebBlockFinder::valid_text() const {
  return !invalid_text_ && partial_character_.empty();
}

std::optional<platform::ByteRange> WebBlockFinder::block() const {
  if (!start_ || !end_) return std::nullopt;
  return platform::ByteRange{*start_ - (line_break_before_ ? 1 : 0),
                             *end_ + (line_break_after_ ? 1 : 0)};
}

}  // namespace talvo
