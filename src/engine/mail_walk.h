#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mail_part_decoder.h"
#include "engine/mail_part_fields.h"
#include "engine/member_limits.h"
#include "engine/source_lines.h"

namespace talvo::mail {

struct OpenMultipart {
  std::string boundary;
  std::size_t level = 0;
};

struct BoundaryHit {
  std::size_t index = 0;  // in the open multiparts, outermost first
  bool closes = false;
};

// One pass over the mail: each line is a boundary of an open multipart, a
// mailbox's "From " separator, a header line or a body line of the part at
// hand. A part lies at its multipart's level plus one, an attached message's
// part at the attachment's level plus one; a container at the deepest level
// is not opened.
class MailWalk {
 public:
  MailWalk(bool mailbox, MemberBudget& budget, const MemberVisitor& visit);

  bool found() const { return found_; }

  void take(const Line& line);
  void end() { end_part(); }

 private:
  enum class Mode { headers, body, skip };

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
  void begin_leaf(GMimeContentEncoding encoding);
  // The line end before a boundary belongs to the boundary: each one is
  // handed on only once the next line shows it is not.
  void body_line(const Line& line);
  void end_part();

  bool mailbox_;
  MemberBudget& budget_;
  const MemberVisitor& visit_;
  Mode mode_ = Mode::skip;
  std::vector<OpenMultipart> open_;
  std::size_t level_ = 0;
  PartFields fields_;
  std::string field_;  // the header field being read, unfolded
  std::optional<PartDecoder> decoder_;
  std::string_view held_ending_;  // a literal, never the line's own bytes
  std::string name_;
  std::string prefix_;
  std::size_t messages_ = 0;
  std::size_t parts_ = 0;
  bool found_ = false;
};

}  // namespace talvo::mail
