#include "engine/mail_walk.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/mail_blank_bytes.h"

namespace talvo::mail {
namespace {

// What is kept of one part's header fields; the rest of a longer block is
// passed over.
constexpr std::size_t kHeaderFieldsCap = 64 * 1024;

}  // namespace

MailWalk::MailWalk(bool mailbox, MemberBudget& budget, const MemberVisitor& visit)
    : mailbox_(mailbox), budget_(budget), visit_(visit) {
  if (!mailbox_) begin_message();
}

void MailWalk::take(const Line& line) {
  if (line.starts_line && mailbox_ && line.text.starts_with("From ")) {
    end_part();
    open_.clear();
    begin_message();
    return;
  }
  if (line.starts_line && !open_.empty() && line.text.starts_with("--")) {
    if (const std::optional<BoundaryHit> hit = boundary_hit(line.text)) {
      end_part();
      open_.resize(hit->index + 1);
      if (hit->closes) {
        open_.pop_back();
        mode_ = Mode::skip;  // the epilogue
      } else {
        begin_part(open_.back().level + 1);
      }
      return;
    }
  }
  switch (mode_) {
    case Mode::headers:
      return header_line(line);
    case Mode::body:
      return body_line(line);
    case Mode::skip:
      return;
  }
}

void MailWalk::begin_message() {
  ++messages_;
  prefix_ = mailbox_ ? fmt::format("message {} → ", messages_) : std::string();
  begin_part(0);
}

void MailWalk::begin_part(std::size_t level) {
  mode_ = Mode::headers;
  level_ = level;
  fields_ = {};
  field_.clear();
  decoder_.reset();
  held_ending_ = {};
}

std::optional<BoundaryHit> MailWalk::boundary_hit(std::string_view line) const {
  const std::string_view rest = line.substr(2);
  for (std::size_t index = open_.size(); index-- > 0;) {
    const std::string& boundary = open_[index].boundary;
    if (!rest.starts_with(boundary)) continue;
    std::string_view tail = rest.substr(boundary.size());
    const bool closes = tail.starts_with("--");
    if (closes) tail.remove_prefix(2);
    if (std::ranges::all_of(tail, is_blank_byte)) return BoundaryHit{index, closes};
  }
  return std::nullopt;
}

void MailWalk::header_line(const Line& line) {
  const bool continued =
      !line.starts_line || line.text.starts_with(' ') || line.text.starts_with('\t');
  if (line.starts_line && line.text.empty()) {
    fields_.take(field_);
    end_headers();
    return;
  }
  if (!continued) {
    fields_.take(field_);
    field_.clear();
  }
  if (field_.size() < kHeaderFieldsCap) {
    field_.append(line.text.substr(0, kHeaderFieldsCap - field_.size()));
  }
}

void MailWalk::end_headers() {
  const PartShape shape = shape_of(fields_);
  const MemberLimits& limits = budget_.limits;
  switch (shape.kind) {
    case PartKind::multipart:
      if (level_ >= limits.depth) return pass_over(past_depth(limits));
      open_.push_back({shape.boundary, level_});
      mode_ = Mode::skip;  // the preamble
      return;
    case PartKind::message:
      if (level_ >= limits.depth) return pass_over(past_depth(limits));
      begin_part(level_ + 1);
      return;
    case PartKind::encrypted:
      return pass_over(std::string(kEncryptedMember));
    case PartKind::leaf:
      return begin_leaf(shape.encoding);
  }
}

bool MailWalk::within_limits() {
  if (budget_.spent) return false;
  if (++budget_.members <= budget_.limits.members) return true;
  budget_.spent = true;
  return false;
}

std::string MailWalk::numbered_part() {
  return prefix_ + fmt::format("partie {}", ++parts_);
}

void MailWalk::pass_over(std::string why) {
  mode_ = Mode::skip;
  if (!within_limits()) {
    leave_unscanned(budget_, numbered_part(), past_member_count(budget_.limits));
    return;
  }
  leave_unscanned(budget_, numbered_part(), std::move(why));
}

void MailWalk::begin_leaf(GMimeContentEncoding encoding) {
  if (!within_limits()) {
    leave_unscanned(budget_, numbered_part(), past_member_count(budget_.limits));
    mode_ = Mode::skip;
    return;
  }
  const std::optional<std::string> given = given_name(fields_);
  name_ = given ? prefix_ + *given : numbered_part();
  if (given) ++parts_;
  decoder_.emplace(encoding, budget_);
  mode_ = Mode::body;
}

void MailWalk::body_line(const Line& line) {
  decoder_->feed(held_ending_);
  decoder_->feed(line.text);
  held_ending_ = line.ending == "\r\n" ? std::string_view("\r\n")
                 : line.ending.empty() ? std::string_view()
                                       : std::string_view("\n");
}

void MailWalk::end_part() {
  if (mode_ != Mode::body) return;
  mode_ = Mode::skip;
  PartDecoder& decoder = *decoder_;
  decoder.finish();
  const MemberLimits& limits = budget_.limits;
  if (decoder.over_budget()) {
    leave_unscanned(budget_, name_, past_decoded_budget(limits));
    budget_.spent = true;
    return;
  }
  // What could be decoded is matched all the same.
  if (const std::optional<std::string> why = decoder.undecodable()) {
    leave_unscanned(budget_, name_, *why);
  } else if (decoder.over_cap()) {
    leave_unscanned(budget_, name_, past_member_cap(limits));
  }
  found_ = visit_(name_, decoder.bytes());
}

}  // namespace talvo::mail
