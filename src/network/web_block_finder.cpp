#include "network/web_block_finder.h"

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

void WebBlockFinder::take(std::span<const unsigned char> piece) {
  check_text(piece);
  if (end_ && window_.empty()) {
    offset_ += piece.size();
    return;
  }
  const std::uint64_t window_start = offset_ - window_.size();
  window_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  offset_ += piece.size();
  search(window_start);
  if (end_ && offset_ > *end_) {
    window_.clear();
  } else if (window_.size() > kKept) {
    window_.erase(0, window_.size() - kKept);
  }
}

void WebBlockFinder::search(std::uint64_t window_start) {
  const std::string_view window = window_;
  if (!start_) {
    const std::size_t at = window.find(kWebBlockStart);
    if (at == std::string_view::npos) return;
    start_ = window_start + at;
    line_break_before_ = at > 0 && window[at - 1] == '\n';
  }
  if (!end_) {
    const std::uint64_t after_start = *start_ + kWebBlockStart.size();
    const std::size_t from =
        after_start > window_start ? static_cast<std::size_t>(after_start - window_start) : 0;
    if (from > window.size()) return;
    const std::size_t at = window.find(kWebBlockEnd, from);
    if (at == std::string_view::npos) return;
    end_ = window_start + at + kWebBlockEnd.size();
  }
  // The byte after the end marker may come with the next piece.
  if (*end_ < offset_) line_break_after_ = window[*end_ - window_start] == '\n';
}

void WebBlockFinder::check_text(std::span<const unsigned char> piece) {
  if (invalid_text_) return;
  std::string bytes = std::move(partial_character_);
  bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  const std::size_t cut = cut_character_at(bytes);
  invalid_text_ = !platform::is_valid_utf8(std::string_view(bytes).substr(0, cut));
  partial_character_ = bytes.substr(cut);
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
