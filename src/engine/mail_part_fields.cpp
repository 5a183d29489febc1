/*
 * Reads the MIME header fields that shape a part and sorts the part by them. PartFields keeps the
 * first Content-Type, Content-Transfer-Encoding and Content-Disposition values. `shape_of` turns
 * these into the transfer encoding and a kind: encrypted, multipart with its boundary, embedded
 * message, or by default a leaf. `is_text_part` tells whether the part is text, and `given_name`
 * finds the file name it carries. GMime parses the type and disposition texts, and each parse
 * result is owned so that it is released on return.
 */
#include "engine/mail_part_fields.h"

#include <algorithm>
#include <utility>

#include "engine/gmime_owner.h"
#include "platform/base/unicode.h"

namespace talvo::mail {
namespace {

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `word` in lower case.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
  // Only the text's bytes are lowered, so `word` must already be lower case. For example,
  // "Multipart/Mixed" contains "multipart".
  return !std::ranges::search(text, word, [](char a, char b) {
            return lower_ascii(a) == b;
          }).empty();
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A '\r' is dropped only at the end, for a field whose line still ends in CRLF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

void PartFields::take(std::string_view field) {
  const std::size_t colon = field.find(':');
  // A field without a colon is ignored.
  if (colon == std::string_view::npos) return;
  const std::string_view name = trimmed(field.substr(0, colon));
  const std::string_view value = trimmed(field.substr(colon + 1));
  for (auto [wanted, slot] :
       {std::pair{"content-type", &content_type}, std::pair{"content-transfer-encoding", &encoding},
        std::pair{"content-disposition", &disposition}}) {
    // The first non-empty value of a repeated field wins. An empty value leaves the slot empty, so
    // a later copy of the field may still fill it.
    if (slot->empty() && platform::equals_ignore_ascii_case(name, wanted)) {
      *slot = std::string(value);
    }
  }
}

bool is_encoded(GMimeContentEncoding encoding) {
  return encoding == GMIME_CONTENT_ENCODING_BASE64 ||
         encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
         encoding == GMIME_CONTENT_ENCODING_UUENCODE;
}

PartShape shape_of(const PartFields& fields) {
  PartShape shape;
  if (!fields.encoding.empty()) {
    shape.encoding = g_mime_content_encoding_from_string(fields.encoding.c_str());
  }
  const std::string& type = fields.content_type;
  // A cheap substring test comes first: only types that name multipart, message or pkcs7 are
  // parsed by GMime, and the rest keep the default kind.
  if (!contains_ignoring_case(type, "multipart") && !contains_ignoring_case(type, "message") &&
      !contains_ignoring_case(type, "pkcs7")) {
    return shape;
  }
  const Owned<GMimeContentType> parsed(g_mime_content_type_parse(nullptr, type.c_str()));
  if (!parsed) return shape;
  GMimeContentType* content = parsed.get();
  // The encrypted types are tested first, so multipart/encrypted is never split as an ordinary
  // multipart.
  if (g_mime_content_type_is_type(content, "multipart", "encrypted") ||
      g_mime_content_type_is_type(content, "application", "pkcs7-mime") ||
      g_mime_content_type_is_type(content, "application", "x-pkcs7-mime")) {
    shape.kind = PartKind::encrypted;
  } else if (g_mime_content_type_is_type(content, "multipart", "*")) {
    const char* boundary = g_mime_content_type_get_parameter(content, "boundary");
    // A multipart without a boundary keeps the default kind, as its parts could not be split.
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

bool is_text_part(const PartFields& fields) {
  const std::string_view type = trimmed(fields.content_type);
  // A part with no Content-Type counts as text. The prefix test ignores case, so "TEXT/plain" is
  // text too.
  return type.empty() ||
         (type.size() >= 5 && platform::equals_ignore_ascii_case(type.substr(0, 5), "text/"));
}

std::optional<std::string> given_name(const PartFields& fields) {
  // The disposition's filename takes precedence over the type's name parameter. An empty or
  // missing value falls through to the next source.
  if (!fields.disposition.empty()) {
    const Owned<GMimeContentDisposition> parsed(
        g_mime_content_disposition_parse(nullptr, fields.disposition.c_str()));
    const char* name =
        parsed ? g_mime_content_disposition_get_parameter(parsed.get(), "filename") : nullptr;
    // Names are made valid UTF-8 before they are returned.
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

}  // namespace talvo::mail
