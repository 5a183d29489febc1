#include "engine/mail_parts.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;
// What is kept of one part's header fields; the rest of a longer block is
// passed over.
constexpr std::size_t kHeaderFieldsCap = 64 * 1024;

void init_gmime_once() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// One line of the source without its line end. A line longer than a block
// comes in pieces: only the first one starts the line.
struct Line {
  std::string_view text;
  std::string_view ending;  // "\n" or "\r\n"; empty at the end of the source or of a piece
  bool starts_line = true;
};

// The lines of the source in order, read a block at a time from a file.
class SourceLines {
 public:
  explicit SourceLines(const ContainerSource& source) : source_(source) {
    if (source_.file != nullptr) block_.resize(kBlockBytes);
  }

  // The next line, valid until the next call; none at the end.
  std::optional<Line> next() {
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

  bool failed() const { return failed_; }

 private:
  std::string_view window() const {
    const unsigned char* base = source_.file == nullptr ? source_.bytes.data() : block_.data();
    const std::size_t end = source_.file == nullptr ? source_.bytes.size() : end_;
    return {reinterpret_cast<const char*>(base) + at_, end - at_};
  }

  Line take(std::string_view data, std::size_t length, bool whole) {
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

  bool ended_at(std::size_t at) const {
    return source_.file == nullptr ? at >= source_.bytes.size() : ended_ && at >= end_;
  }

  void read_more() {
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

  const ContainerSource& source_;
  std::vector<unsigned char> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::uint64_t read_offset_ = 0;
  bool ended_ = false;
  bool continues_ = false;
  bool failed_ = false;
};

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `word` in lower case.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return !std::ranges::search(text, word, [](char a, char b) {
            return lower_ascii(a) == b;
          }).empty();
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The header fields that decide what a part is; each as its first occurrence.
struct PartFields {
  std::string content_type;
  std::string encoding;
  std::string disposition;

  void take(std::string_view field) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trimmed(field.substr(0, colon));
    const std::string_view value = trimmed(field.substr(colon + 1));
    for (auto [wanted, slot] : {std::pair{"content-type", &content_type},
                                std::pair{"content-transfer-encoding", &encoding},
                                std::pair{"content-disposition", &disposition}}) {
      if (slot->empty() && platform::equals_ignore_ascii_case(name, wanted)) {
        *slot = std::string(value);
      }
    }
  }
};

enum class PartKind { leaf, multipart, message, encrypted };

struct PartShape {
  PartKind kind = PartKind::leaf;
  std::string boundary;
  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
};

bool is_encoded(GMimeContentEncoding encoding) {
  return encoding == GMIME_CONTENT_ENCODING_BASE64 ||
         encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
         encoding == GMIME_CONTENT_ENCODING_UUENCODE;
}

// What the fields make of the part, through GMime's own reading of the
// Content-Type; only a type that may be a container is read that closely.
PartShape shape_of(const PartFields& fields) {
  PartShape shape;
  if (!fields.encoding.empty()) {
    shape.encoding = g_mime_content_encoding_from_string(fields.encoding.c_str());
  }
  const std::string& type = fields.content_type;
  if (!contains_ignoring_case(type, "multipart") && !contains_ignoring_case(type, "message") &&
      !contains_ignoring_case(type, "pkcs7")) {
    return shape;
  }
  const Owned<GMimeContentType> parsed(g_mime_content_type_parse(nullptr, type.c_str()));
  if (!parsed) return shape;
  GMimeContentType* content = parsed.get();
  if (g_mime_content_type_is_type(content, "multipart", "encrypted") ||
      g_mime_content_type_is_type(content, "application", "pkcs7-mime") ||
      g_mime_content_type_is_type(content, "application", "x-pkcs7-mime")) {
    shape.kind = PartKind::encrypted;
  } else if (g_mime_content_type_is_type(content, "multipart", "*")) {
    const char* boundary = g_mime_content_type_get_parameter(content, "boundary");
    if (boundary != nullptr && *boundary != '\0') {
      shape.kind = PartKind::multipart;
      shape.boundary = boundary;
    }
  } else if ((g_mime_content_type_is_type(content, "message", "rfc822") ||
              g_mime_content_type_is_type(content, "message", "global")) &&
             !is_encoded(shape.encoding)) {
    // An encoded message is decoded as a leaf, and then opened as mail.
    shape.kind = PartKind::message;
  }
  return shape;
}

// The file name the part gives itself, by GMime's reading of its fields.
std::optional<std::string> given_name(const PartFields& fields) {
  if (!fields.disposition.empty()) {
    const Owned<GMimeContentDisposition> parsed(
        g_mime_content_disposition_parse(nullptr, fields.disposition.c_str()));
    const char* name =
        parsed ? g_mime_content_disposition_get_parameter(parsed.get(), "filename") : nullptr;
    if (name != nullptr && *name != '\0') return platform::replace_invalid_utf8(name);
  }
  if (!fields.content_type.empty()) {
    const Owned<GMimeContentType> parsed(
        g_mime_content_type_parse(nullptr, fields.content_type.c_str()));
    const char* name = parsed ? g_mime_content_type_get_parameter(parsed.get(), "name") : nullptr;
    if (name != nullptr && *name != '\0') return platform::replace_invalid_utf8(name);
  }
  return std::nullopt;
}

bool is_blank_byte(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

bool is_base64_byte(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || is_blank_byte(byte);
}

// Undoes one part's transfer encoding through GMime's decoder as the body
// comes, keeping up to the member cap and counting into the file's budget.
class PartDecoder {
 public:
  PartDecoder(GMimeContentEncoding encoding, MemberBudget& budget)
      : encoding_(encoding), budget_(budget) {
    if (is_encoded(encoding)) decoder_.reset(g_mime_filter_basic_new(encoding, FALSE));
  }

  void feed(std::string_view raw) {
    if (raw.empty() || over_budget_) return;
    if (blank_only_ || encoding_ == GMIME_CONTENT_ENCODING_BASE64) check(raw);
    if (over_cap_) return;
    if (!decoder_) {
      keep(raw);
      return;
    }
    char* out = nullptr;
    std::size_t length = 0;
    std::size_t prespace = 0;
    g_mime_filter_filter(decoder_.get(), const_cast<char*>(raw.data()), raw.size(), 0, &out,
                         &length, &prespace);
    keep({out, length});
  }

  void finish() {
    if (!decoder_ || over_cap_ || over_budget_) return;
    char* out = nullptr;
    std::size_t length = 0;
    std::size_t prespace = 0;
    char nothing[1] = {};
    g_mime_filter_complete(decoder_.get(), nothing, 0, 0, &out, &length, &prespace);
    keep({out, length});
  }

  std::span<const unsigned char> bytes() const { return bytes_; }
  bool over_cap() const { return over_cap_; }
  bool over_budget() const { return over_budget_; }

  // Why the content could not be decoded; none when it could.
  std::optional<std::string> undecodable() const {
    if (invalid_base64_) return "illisible : contenu base64 invalide";
    if (decoder_ && !blank_only_ && decoded_ == 0) {
      return fmt::format("illisible : rien n’a pu être décodé ({})",
                         g_mime_content_encoding_to_string(encoding_));
    }
    return std::nullopt;
  }

 private:
  void check(std::string_view raw) {
    if (blank_only_) blank_only_ = std::ranges::all_of(raw, is_blank_byte);
    if (encoding_ == GMIME_CONTENT_ENCODING_BASE64 && !invalid_base64_) {
      invalid_base64_ = !std::ranges::all_of(raw, is_base64_byte);
    }
  }

  void keep(std::string_view out) {
    if (out.empty()) return;
    decoded_ += out.size();
    budget_.decoded += out.size();
    if (budget_.decoded > budget_.limits.decoded_bytes) {
      over_budget_ = true;
      return;
    }
    const std::uint64_t room = budget_.limits.member_bytes - bytes_.size();
    if (out.size() > room) {
      over_cap_ = true;
      out = out.substr(0, static_cast<std::size_t>(room));
    }
    bytes_.insert(bytes_.end(), out.begin(), out.end());
  }

  GMimeContentEncoding encoding_;
  MemberBudget& budget_;
  Owned<GMimeFilter> decoder_;
  std::vector<unsigned char> bytes_;
  std::uint64_t decoded_ = 0;
  bool blank_only_ = true;
  bool invalid_base64_ = false;
  bool over_cap_ = false;
  bool over_budget_ = false;
};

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
  MailWalk(bool mailbox, MemberBudget& budget, const MemberVisitor& visit)
      : mailbox_(mailbox), budget_(budget), visit_(visit) {
    if (!mailbox_) begin_message();
  }

  bool found() const { return found_; }

  void take(const Line& line) {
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

  void end() { end_part(); }

 private:
  enum class Mode { headers, body, skip };

  void begin_message() {
    ++messages_;
    prefix_ = mailbox_ ? fmt::format("message {} → ", messages_) : std::string();
    begin_part(0);
  }

  void begin_part(std::size_t level) {
    mode_ = Mode::headers;
    level_ = level;
    fields_ = {};
    field_.clear();
    decoder_.reset();
    held_ending_ = {};
  }

  std::optional<BoundaryHit> boundary_hit(std::string_view line) const {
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

  void header_line(const Line& line) {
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

  void end_headers() {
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

  // Past the file's limits a part is only counted.
  bool within_limits() {
    if (budget_.spent) return false;
    if (++budget_.members <= budget_.limits.members) return true;
    budget_.spent = true;
    return false;
  }

  std::string numbered_part() { return prefix_ + fmt::format("partie {}", ++parts_); }

  // A part that is not opened: its content is passed over.
  void pass_over(std::string why) {
    mode_ = Mode::skip;
    if (!within_limits()) {
      leave_unscanned(budget_, numbered_part(), past_member_count(budget_.limits));
      return;
    }
    leave_unscanned(budget_, numbered_part(), std::move(why));
  }

  void begin_leaf(GMimeContentEncoding encoding) {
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

  // The line end before a boundary belongs to the boundary: each one is
  // handed on only once the next line shows it is not.
  void body_line(const Line& line) {
    decoder_->feed(held_ending_);
    decoder_->feed(line.text);
    held_ending_ = line.ending == "\r\n" ? std::string_view("\r\n")
                   : line.ending.empty() ? std::string_view()
                                         : std::string_view("\n");
  }

  void end_part() {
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

}  // namespace

void read_mail_parts(const ContainerSource& source, bool mailbox, MemberBudget& budget,
                     const MemberVisitor& visit) {
  if (source.size > budget.limits.mailbox_bytes) {
    leave_unscanned(budget, {}, past_mail_size(budget.limits));
    return;
  }
  init_gmime_once();
  SourceLines lines(source);
  MailWalk walk(mailbox, budget, visit);
  while (!walk.found()) {
    const std::optional<Line> line = lines.next();
    if (!line) break;
    walk.take(*line);
  }
  if (walk.found()) return;
  walk.end();
  if (lines.failed()) leave_unscanned(budget, {}, "illisible : la lecture du fichier a échoué");
}

}  // namespace talvo
