#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/mail_part_decoder.h"
#include "engine/member_limits.h"

namespace talvo::mail {

// Takes one decoded block, named by its "begin" line (empty when it names
// nothing); true ends the reading there.
using InlineBlockVisitor = std::function<bool(std::string_view name, PartDecoder& decoded)>;

// The uuencoded blocks ("begin 644 name" … "end") inside a text part's
// decoded content, which mail programs show as attachments: each is decoded
// through GMime's uudecoder as the text comes, into the file's budget.
class InlineUudecode {
 public:
  explicit InlineUudecode(MemberBudget& budget) : budget_(budget) {}

  // The text's next bytes; true once a visit ended the reading.
  bool take(std::span<const unsigned char> text, const InlineBlockVisitor& visit);
  // The text's end: a block whose end line never came is decoded as far as it
  // went.
  bool finish(const InlineBlockVisitor& visit);

 private:
  bool line(std::string_view text, const InlineBlockVisitor& visit);
  bool end_block(const InlineBlockVisitor& visit);

  MemberBudget& budget_;
  std::string line_;  // the text's last line so far, up to a line's cap
  bool line_too_long_ = false;
  std::optional<PartDecoder> block_;
  std::string name_;
};

}  // namespace talvo::mail
