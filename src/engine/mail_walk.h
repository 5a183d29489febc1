#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mail_inline_uuencode.h"
#include "engine/mail_part_decoder.h"
#include "engine/mail_part_fields.h"
#include "engine/member_limits.h"
#include "engine/source_lines.h"

namespace talvo::mail {

struct OpenMultipart {
  std::string boundary;
  std::size_t level = 0;
  // Its own fields and transfer encoding: what its body is read as when its
  // boundary never comes.
  PartFields fields;
  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
};

struct BoundaryHit {
  std::size_t index = 0;  // in the open multiparts, outermost first
  bool closes = false;
};

// One pass over the mail: each line is a boundary of an open multipart, a
// mailbox's "From " separator, a header line or a body line of the part at
// hand. A part lies at its multipart's level plus one, an attached message's
// part at the attachment's level plus one; a container at the deepest level
// is not opened. A multipart's preamble is kept (up to the member cap) until
// its first boundary: one that never comes leaves the whole body to be read
// as one part, as mail programs show it. Uuencoded blocks in text parts are
// members of their own.
class MailWalk {
 public:
  MailWalk(bool mailbox, MemberBudget& budget, const MemberVisitor& visit);

  bool found() const { return found_; }

  void take(const Line& line);
  void end() { end_part(); }

 private:
  enum class Mode { headers, body, preamble, skip };

  void begin_message();
  void begin_part(std::size_t level);
  std::optional<BoundaryHit> boundary_hit(std::string_view line) const;
  void header_line(const Line& line);
  void end_headers();
  // Past the file's limits a part is only counted.
  bool within_limits();
  std::string numbered_part();
  // A part that is not opened: its content is passed over.
  void pass_over(std::string why);
  // `text`: a part that mail programs show as text, whose uuencoded blocks
  // they show as attachments.
  void begin_leaf(GMimeContentEncoding encoding, bool text);
  // The line end before a boundary belongs to the boundary: each one is
  // handed on only once the next line shows it is not.
  void body_line(const Line& line);
  void preamble_line(const Line& line);
  // The body lines gathered so far go to the decoder, and what they decoded
  // of a text part to the uuencoded blocks' reader.
  void flush_body();
  void end_part();
  // The body of a multipart whose boundary never came, as one part.
  void read_preamble_as_part();
  // A decoded part or block: counted when it could not be read whole, then
  // matched, unless the file's budget is spent.
  void hand_over(const std::string& name, PartDecoder& decoder);
  // A uuencoded block of a text part, a member of its own; true once found.
  bool visit_block(std::string_view name, PartDecoder& block);

  bool mailbox_;
  MemberBudget& budget_;
  const MemberVisitor& visit_;
  Mode mode_ = Mode::skip;
  std::vector<OpenMultipart> open_;
  std::size_t level_ = 0;
  PartFields fields_;
  std::string field_;             // the header field being read, unfolded
  MemberRoom::Lease part_bytes_;  // every part's, in turn: one buffer
  std::optional<PartDecoder> decoder_;
  std::optional<InlineUudecode> inline_blocks_;  // in a text part
  std::size_t inline_seen_ = 0;                  // of the part's decoded bytes
  std::string body_;                             // lines not yet decoded
  bool body_cut_ = false;                        // kept only up to the member cap
  std::string preamble_;
  bool preamble_cut_ = false;
  std::string_view held_ending_;  // a literal, never the line's own bytes
  std::string name_;
  std::string prefix_;
  std::size_t messages_ = 0;
  std::size_t parts_ = 0;
  bool found_ = false;
};

}  // namespace talvo::mail
