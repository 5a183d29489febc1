#include "engine/mail_parts.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

constexpr std::size_t kPartBlockBytes = 64 * 1024;
// Multiparts and attached messages nested deeper than this are not opened.
constexpr std::size_t kDeepestStructure = 32;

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

// Memory is copied into a stream of its own; a file is read in place.
Owned<GMimeStream> open_stream(const ContainerSource& source) {
  if (source.file == nullptr) {
    return Owned<GMimeStream>(g_mime_stream_mem_new_with_buffer(
        reinterpret_cast<const char*>(source.bytes.data()), source.bytes.size()));
  }
  Owned<GMimeStream> stream(
      g_mime_stream_fs_new_with_bounds(source.file->get(), 0, static_cast<gint64>(source.size)));
  // The descriptor belongs to the scan.
  if (stream) g_mime_stream_fs_set_owner(GMIME_STREAM_FS(stream.get()), FALSE);
  return stream;
}

bool is_encoded(GMimeContentEncoding encoding) {
  return encoding == GMIME_CONTENT_ENCODING_BASE64 ||
         encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
         encoding == GMIME_CONTENT_ENCODING_UUENCODE;
}

// The part's content with its transfer encoding undone, through a filter over
// the parsed stream, so that no more than the cap is ever decoded.
Owned<GMimeStream> decoded_content(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return nullptr;
  GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
  if (raw == nullptr) return nullptr;
  g_mime_stream_reset(raw);
  Owned<GMimeStream> filtered(g_mime_stream_filter_new(raw));
  const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
  if (is_encoded(encoding)) {
    const Owned<GMimeFilter> decoder(g_mime_filter_basic_new(encoding, FALSE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decoder.get());
  }
  return filtered;
}

std::string part_name(GMimePart* part, std::size_t index) {
  if (const char* file_name = g_mime_part_get_filename(part)) {
    return platform::replace_invalid_utf8(file_name);
  }
  return fmt::format("partie {}", index);
}

class MailWalk {
 public:
  MailWalk(MemberBudget& budget, const MemberVisitor& visit) : budget_(budget), visit_(visit) {}

  bool stopped() const { return found_ || budget_.spent; }

  void message(GMimeMessage* message, std::string prefix) {
    prefix_ = std::move(prefix);
    walk(g_mime_message_get_mime_part(message), 0);
  }

 private:
  void walk(GMimeObject* object, std::size_t level) {
    if (object == nullptr || stopped()) return;
    if (level > kDeepestStructure || GMIME_IS_MULTIPART_ENCRYPTED(object) ||
        GMIME_IS_APPLICATION_PKCS7_MIME(object)) {
      ++budget_.unscanned;
      return;
    }
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(object);
      const int count = g_mime_multipart_get_count(multipart);
      for (int index = 0; index < count && !stopped(); ++index) {
        walk(g_mime_multipart_get_part(multipart, index), level + 1);
      }
      return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (inner != nullptr) walk(g_mime_message_get_mime_part(inner), level + 1);
      return;
    }
    if (GMIME_IS_PART(object)) leaf(GMIME_PART(object));
  }

  void leaf(GMimePart* part) {
    if (++budget_.members > budget_.limits.members) {
      ++budget_.unscanned;
      budget_.spent = true;
      return;
    }
    const std::string name = prefix_ + part_name(part, ++parts_);
    if (!read_part(part)) {
      ++budget_.unscanned;
      return;
    }
    found_ = visit_(name, bytes_);
  }

  // False when the part could not be decoded, or the file's budget ran out.
  bool read_part(GMimePart* part) {
    bytes_.clear();
    const Owned<GMimeStream> content = decoded_content(part);
    if (!content) return true;
    const std::uint64_t cap = budget_.limits.member_bytes;
    while (bytes_.size() < cap) {
      const std::size_t at = bytes_.size();
      bytes_.resize(at +
                    static_cast<std::size_t>(std::min<std::uint64_t>(kPartBlockBytes, cap - at)));
      const gssize count = g_mime_stream_read(
          content.get(), reinterpret_cast<char*>(bytes_.data() + at), bytes_.size() - at);
      if (count < 0) return false;
      bytes_.resize(at + static_cast<std::size_t>(count));
      if (count == 0) break;
      budget_.decoded += static_cast<std::uint64_t>(count);
      if (budget_.decoded > budget_.limits.decoded_bytes) {
        budget_.spent = true;
        return false;
      }
    }
    return true;
  }

  MemberBudget& budget_;
  const MemberVisitor& visit_;
  std::vector<unsigned char> bytes_;
  std::string prefix_;
  std::size_t parts_ = 0;
  bool found_ = false;
};

}  // namespace

void read_mail_parts(const ContainerSource& source, bool mailbox, MemberBudget& budget,
                     const MemberVisitor& visit) {
  if (source.size > budget.limits.mailbox_bytes) {
    ++budget.unscanned;
    return;
  }
  init_gmime_once();
  const Owned<GMimeStream> stream = open_stream(source);
  if (!stream) {
    ++budget.unscanned;
    return;
  }
  const Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), mailbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
  MailWalk walk(budget, visit);
  for (std::size_t index = 1; !walk.stopped(); ++index) {
    const Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
      // Nothing readable as mail at all.
      if (index == 1) ++budget.unscanned;
      return;
    }
    walk.message(message.get(), mailbox ? fmt::format("message {} → ", index) : std::string());
    if (!mailbox || g_mime_parser_eos(parser.get())) return;
  }
}

}  // namespace talvo
