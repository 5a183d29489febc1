#include "engine/source_lines.h"

#include <algorithm>
#include <span>

namespace talvo::mail {
namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;

}  // namespace

SourceLines::SourceLines(const ContainerSource& source) : source_(source) {
  if (source_.file != nullptr) block_.resize(kBlockBytes);
}

std::optional<Line> SourceLines::next() {
  for (;;) {
    const std::string_view data = window();
    const std::size_t newline = data.find('\n');
    if (newline != std::string_view::npos) return take(data, newline + 1, true);
    if (source_.file == nullptr || ended_) {
      if (data.empty()) return std::nullopt;
      return take(data, data.size(), false);
    }
    if (at_ > 0) {
      std::copy(block_.begin() + static_cast<std::ptrdiff_t>(at_),
                block_.begin() + static_cast<std::ptrdiff_t>(end_), block_.begin());
      end_ -= at_;
      at_ = 0;
    } else if (end_ == block_.size()) {
      return take(data, data.size(), false);
    }
    read_more();
  }
}

std::string_view SourceLines::window() const {
  const unsigned char* base = source_.file == nullptr ? source_.bytes.data() : block_.data();
  const std::size_t end = source_.file == nullptr ? source_.bytes.size() : end_;
  return {reinterpret_cast<const char*>(base) + at_, end - at_};
}

Line SourceLines::take(std::string_view data, std::size_t length, bool whole) {
  Line line{data.substr(0, length), {}, !continues_};
  at_ += length;
  continues_ = !whole && !ended_at(at_);
  if (line.text.ends_with('\n')) {
    const std::size_t ending = line.text.ends_with("\r\n") ? 2 : 1;
    line.ending = line.text.substr(line.text.size() - ending);
    line.text.remove_suffix(ending);
  }
  return line;
}

bool SourceLines::ended_at(std::size_t at) const {
  return source_.file == nullptr ? at >= source_.bytes.size() : ended_ && at >= end_;
}

void SourceLines::read_more() {
  const std::optional<std::size_t> count =
      source_.read(read_offset_, std::span(block_).subspan(end_));
  if (!count) failed_ = true;
  if (!count || *count == 0) {
    ended_ = true;
    return;
  }
  end_ += *count;
  read_offset_ += *count;
}

}  // namespace talvo::mail
