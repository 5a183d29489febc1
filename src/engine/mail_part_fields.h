#pragma once

#include <gmime/gmime.h>

#include <optional>
#include <string>
#include <string_view>

namespace talvo::mail {

// The header fields that decide what a part is; each as its first occurrence.
struct PartFields {
  std::string content_type;
  std::string encoding;
  std::string disposition;

  // Keeps one unfolded header field where it is one of the three.
  void take(std::string_view field);
};

enum class PartKind { leaf, multipart, message, encrypted };

struct PartShape {
  PartKind kind = PartKind::leaf;
  std::string boundary;
  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
};

// A transfer encoding that hides the content: base64, quoted-printable or
// uuencode.
bool is_encoded(GMimeContentEncoding encoding);

// What the fields make of the part, through GMime's own reading of the
// Content-Type; only a type that may be a container is read that closely.
PartShape shape_of(const PartFields& fields);

// A part that mail programs show as text: of a text type, or of none.
bool is_text_part(const PartFields& fields);

// The file name the part gives itself, by GMime's reading of its fields.
std::optional<std::string> given_name(const PartFields& fields);

}  // namespace talvo::mail
