/*
 * Turns a stream of lines into MIME parts without building a tree. A mode (headers, body, preamble
 * or skip) says what the next line is, and a stack of open multiparts holds the boundaries a line
 * may match. Header lines are unfolded into fields, and the blank line after them decides whether
 * the part is a container to open, a part to pass over, or a leaf whose body lines are batched
 * into a PartDecoder. Each leaf, and each uuencoded block of a text part, reaches the visitor
 * through hand_over and is counted against the file's shared MemberBudget. A true answer from the
 * visitor sets found_, which the caller checks before each line.
 */
#include "engine/mail_walk.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "engine/mail_blank_bytes.h"

namespace talvo::mail {
namespace {

// What is kept of one part's header fields; the rest of a longer block is
// passed over.
constexpr std::size_t kHeaderFieldsCap = 64 * 1024;
// Body lines are decoded this many bytes at a time rather than line by line.
constexpr std::size_t kBodyBatch = 64 * 1024;

// A line's end as a literal that outlives the line.
std::string_view ending_literal(std::string_view ending) {
  // The results are static literals, so held_ending_ can keep one after the line's own bytes are
  // gone. Any other non-empty ending is read as LF.
  if (ending == "\r\n") return "\r\n";
  if (ending == "\r") return "\r";
  if (ending.empty()) return {};
  return "\n";
}

}  // namespace

MailWalk::MailWalk(bool mailbox, MemberBudget& budget, const MemberVisitor& visit)
    : mailbox_(mailbox), budget_(budget), visit_(visit), part_bytes_(budget.room) {
  // A mailbox stays in skip mode until its first "From " line, so nothing before that line is read
  // as a message.
  if (!mailbox_) begin_message();
}

void MailWalk::take(const Line& line) {
  // A new message closes the part at hand and forgets every open multipart of the previous one.
  if (line.starts_line && mailbox_ && line.text.starts_with("From ")) {
    end_part();
    open_.clear();
    begin_message();
    return;
  }
  // Only a line that begins with "--" can be a boundary, and only while some multipart is open.
  if (line.starts_line && !open_.empty() && line.text.starts_with("--")) {
    if (const std::optional<BoundaryHit> hit = boundary_hit(line.text)) {
      if (mode_ == Mode::preamble && hit->index + 1 == open_.size()) {
        // Its first boundary: what came before was a preamble, which no
        // mail program shows.
        mode_ = Mode::skip;
        preamble_.clear();
      }
      end_part();
      // Multiparts nested inside the one whose boundary matched are dropped, their own boundaries
      // never having come. For example, with open_ = [A, B], the line "--A" leaves [A] and starts
      // a part at A's level plus one.
      open_.resize(hit->index + 1);
      // A closing boundary ends that multipart too, and the lines after it are skipped.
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
    case Mode::preamble:
      return preamble_line(line);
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
  inline_blocks_.reset();
  body_.clear();
  held_ending_ = {};
}

std::optional<BoundaryHit> MailWalk::boundary_hit(std::string_view line) const {
  const std::string_view rest = line.substr(2);
  // The search runs from the innermost multipart outward, so the deepest boundary that fits wins.
  for (std::size_t index = open_.size(); index-- > 0;) {
    const std::string& boundary = open_[index].boundary;
    if (!rest.starts_with(boundary)) continue;
    std::string_view tail = rest.substr(boundary.size());
    const bool closes = tail.starts_with("--");
    if (closes) tail.remove_prefix(2);
    // Only blank bytes may follow the boundary and its optional closing "--". With boundary "A",
    // the line "--Abc" is not a match, since "bc" is not blank.
    if (std::ranges::all_of(tail, is_blank_byte)) return BoundaryHit{index, closes};
  }
  return std::nullopt;
}

void MailWalk::header_line(const Line& line) {
  // A fragment that does not start its line, or a line that starts with a space or a tab, folds
  // into the field being read.
  const bool continued =
      !line.starts_line || line.text.starts_with(' ') || line.text.starts_with('\t');
  if (line.starts_line && line.text.empty()) {
    // The last field is kept before the blank line ends the block.
    fields_.take(field_);
    end_headers();
    return;
  }
  if (!continued) {
    fields_.take(field_);
    field_.clear();
  }
  if (field_.size() < kHeaderFieldsCap) {
    // Past 64 KiB the field is cut, and the rest of its folded lines add nothing. A 70,000-byte
    // field keeps its first 65,536 bytes.
    field_.append(line.text.substr(0, kHeaderFieldsCap - field_.size()));
  }
}

void MailWalk::end_headers() {
  const PartShape shape = shape_of(fields_);
  const MemberLimits& limits = budget_.limits;
  switch (shape.kind) {
    case PartKind::multipart:
      // With the default depth of 3, a multipart at level 3 is passed over as one unscanned
      // member.
      if (level_ >= limits.depth) return pass_over(past_depth(limits));
      // Its fields and encoding are kept so that its body can still be read as one part if its
      // first boundary never comes.
      open_.push_back({shape.boundary, level_, fields_, shape.encoding});
      mode_ = Mode::preamble;
      preamble_.clear();
      preamble_cut_ = false;
      held_ending_ = {};
      return;
    case PartKind::message:
      if (level_ >= limits.depth) return pass_over(past_depth(limits));
      // An attached message's own header fields follow at once, so they are read as a part one
      // level deeper. The attachment itself is not counted as a member.
      begin_part(level_ + 1);
      return;
    case PartKind::encrypted:
      return pass_over(std::string(kEncryptedMember));
    case PartKind::leaf:
      return begin_leaf(shape.encoding, is_text_part(fields_));
  }
}

bool MailWalk::within_limits() {
  if (budget_.spent) return false;
  // Each call counts one member. The call that goes past limits.members sets spent for good: with
  // the default 10,000, the 10,001st call fails, and so does every later one.
  if (++budget_.members <= budget_.limits.members) return true;
  budget_.spent = true;
  return false;
}

std::string MailWalk::numbered_part() {
  // Each call uses up a number, so a part left unscanned still takes its place in the numbering.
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

void MailWalk::begin_leaf(GMimeContentEncoding encoding, bool text) {
  if (!within_limits()) {
    leave_unscanned(budget_, numbered_part(), past_member_count(budget_.limits));
    mode_ = Mode::skip;
    return;
  }
  const std::optional<std::string> given = given_name(fields_);
  name_ = given ? prefix_ + *given : numbered_part();
  // A part with its own name also uses up a number, so the unnamed parts after it keep their
  // position numbers.
  if (given) ++parts_;
  // Every leaf decodes into the one buffer leased for the walk; emplacing a new decoder replaces
  // the previous part's.
  decoder_.emplace(encoding, budget_, &part_bytes_.bytes());
  inline_seen_ = 0;
  if (text) {
    inline_blocks_.emplace(budget_);
  } else {
    inline_blocks_.reset();
  }
  body_.clear();
  body_cut_ = false;
  mode_ = Mode::body;
}

void MailWalk::body_line(const Line& line) {
  // The previous line's ending is only added once this line shows it was not before a boundary.
  // For the lines "abc" CRLF "--B", the decoder gets "abc" alone.
  body_.append(held_ending_);
  body_.append(line.text);
  held_ending_ = ending_literal(line.ending);
  if (body_.size() >= kBodyBatch) flush_body();
}

void MailWalk::preamble_line(const Line& line) {
  const std::uint64_t cap = budget_.limits.member_bytes;
  if (!preamble_cut_) {
    preamble_.append(held_ending_);
    preamble_.append(line.text);
    // The preamble is cut at the member cap, and the cut is kept so that the part read from it is
    // counted as read only in part.
    if (preamble_.size() > cap) {
      preamble_.resize(static_cast<std::size_t>(cap));
      preamble_cut_ = true;
    }
  }
  held_ending_ = ending_literal(line.ending);
}

void MailWalk::flush_body() {
  if (!body_.empty()) decoder_->feed(body_);
  body_.clear();
  if (!inline_blocks_) return;
  // inline_seen_ marks how much of the decoded output the uuencode reader already has. If a flush
  // leaves 100 bytes and the next leaves 250, only bytes 100 to 249 go to it.
  const std::span<const unsigned char> decoded = decoder_->bytes();
  if (decoded.size() <= inline_seen_) return;
  const std::span<const unsigned char> fresh = decoded.subspan(inline_seen_);
  inline_seen_ = decoded.size();
  inline_blocks_->take(fresh, [this](std::string_view name, PartDecoder& block) {
    return visit_block(name, block);
  });
}

bool MailWalk::visit_block(std::string_view name, PartDecoder& block) {
  if (!within_limits()) {
    leave_unscanned(budget_, numbered_part(), past_member_count(budget_.limits));
    return false;
  }
  hand_over(name.empty() ? numbered_part() : prefix_ + std::string(name), block);
  return found_;
}

void MailWalk::end_part() {
  // Still in the preamble at a part's end means the multipart's first boundary never came.
  if (mode_ == Mode::preamble) return read_preamble_as_part();
  if (mode_ != Mode::body) return;
  mode_ = Mode::skip;
  // The pending lines are decoded first, then finish() may release the decoder's last bytes, and
  // the second flush gives those to the uuencode reader. A find in between stops the part.
  flush_body();
  if (found_) return;
  decoder_->finish();
  flush_body();
  if (found_) return;
  // When the block reader's finish returns true, the part ends here without the text part itself
  // being handed over.
  if (inline_blocks_ && inline_blocks_->finish([this](std::string_view name, PartDecoder& block) {
        return visit_block(name, block);
      })) {
    return;
  }
  // The cut is counted as unscanned, but what was kept is still matched.
  if (body_cut_) leave_unscanned(budget_, name_, past_member_cap(budget_.limits));
  hand_over(name_, *decoder_);
}

void MailWalk::read_preamble_as_part() {
  mode_ = Mode::skip;
  // Both are emptied so that no later end_part reads the same preamble again.
  std::string preamble = std::exchange(preamble_, {});
  const bool cut = std::exchange(preamble_cut_, false);
  // A preamble of blank bytes alone is no part and counts as no member.
  if (std::ranges::all_of(preamble, is_blank_byte)) return;
  // Its own fields name it and tell its encoding, and mail programs show it
  // as text.
  const OpenMultipart& unseen = open_.back();
  fields_ = unseen.fields;
  begin_leaf(unseen.encoding, true);
  // begin_leaf leaves skip mode when the file's limits are spent; the preamble is then dropped.
  if (mode_ != Mode::body) return;
  body_ = std::move(preamble);
  body_cut_ = cut;
  end_part();
}

void MailWalk::hand_over(const std::string& name, PartDecoder& decoder) {
  const MemberLimits& limits = budget_.limits;
  // Past the decoded budget the part is not matched at all, and spent ends every reader of the
  // file.
  if (decoder.over_budget()) {
    leave_unscanned(budget_, name, past_decoded_budget(limits));
    budget_.spent = true;
    return;
  }
  // What could be decoded is matched all the same.
  if (const std::optional<std::string> why = decoder.undecodable()) {
    leave_unscanned(budget_, name, *why);
  } else if (decoder.over_cap()) {
    leave_unscanned(budget_, name, past_member_cap(limits));
  }
  // A part counted above as undecodable or cut still reaches the visitor.
  if (visit_(name, decoder.bytes())) found_ = true;
}

}  // namespace talvo::mail
