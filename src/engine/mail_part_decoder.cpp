/*
 * Decodes one MIME part's body as its raw bytes arrive. `feed` checks the bytes (whether they are
 * all blank, and for base64 whether they are valid base64), runs them through GMime's basic
 * decoding filter when the encoding has one, and hands the output to `keep`. `finish` flushes the
 * filter. `keep` counts every decoded byte into the file's shared budget and stops storing at the
 * member cap. `undecodable` then reports why nothing usable came out.
 */
#include "engine/mail_part_decoder.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "engine/mail_blank_bytes.h"
#include "engine/mail_part_fields.h"

namespace talvo::mail {
namespace {

// The bytes of base64 text, blanks and line ends included: one look-up per
// byte, as every byte of every encoded part passes through it.
constexpr std::array<bool, 256> kBase64Bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                         (c >= '0' && c <= '9') || c == '+' || c == '/' ||
                                         c == '=' || is_blank_byte(static_cast<char>(c));
  }
  return table;
}();

bool is_base64_byte(char byte) {
  return kBase64Bytes[static_cast<unsigned char>(byte)];
}

}  // namespace

PartDecoder::PartDecoder(GMimeContentEncoding encoding, MemberBudget& budget, ByteBuffer* out)
    : encoding_(encoding), budget_(budget), bytes_(out != nullptr ? *out : own_bytes_) {
  // The buffer is emptied first, as one given by the caller may still hold an earlier part.
  bytes_.clear();
  // Only base64, quoted-printable and uuencode get a filter; any other encoding is kept as given.
  if (is_encoded(encoding)) decoder_.reset(g_mime_filter_basic_new(encoding, FALSE));
}

void PartDecoder::feed(std::string_view raw) {
  if (raw.empty() || over_budget_) return;
  // The check runs only while the text has been all blank so far, or for base64. Other parts skip
  // it once a non-blank byte is seen.
  if (blank_only_ || encoding_ == GMIME_CONTENT_ENCODING_BASE64) check(raw);
  // Past the cap, nothing more is fed to the filter or counted.
  if (over_cap_) return;
  if (!decoder_) {
    keep(raw);
    return;
  }
  char* out = nullptr;
  std::size_t length = 0;
  std::size_t prespace = 0;
  // The filter's output points into GMime's own buffer, and `keep` appends a copy of it to
  // `bytes_`.
  g_mime_filter_filter(decoder_.get(), const_cast<char*>(raw.data()), raw.size(), 0, &out, &length,
                       &prespace);
  keep({out, length});
}

void PartDecoder::finish() {
  if (!decoder_ || over_cap_ || over_budget_) return;
  char* out = nullptr;
  std::size_t length = 0;
  std::size_t prespace = 0;
  char nothing[1] = {};
  // Flushes whatever the filter still held back, given an empty input.
  g_mime_filter_complete(decoder_.get(), nothing, 0, 0, &out, &length, &prespace);
  keep({out, length});
}

std::optional<std::string> PartDecoder::undecodable() const {
  if (invalid_base64_) return "illisible : contenu base64 invalide";
  // An encoded part whose input was not all blank but decoded to zero bytes is reported. A part
  // that is all blank is not.
  if (decoder_ && !blank_only_ && decoded_ == 0) {
    return fmt::format("illisible : rien n’a pu être décodé ({})",
                       g_mime_content_encoding_to_string(encoding_));
  }
  return std::nullopt;
}

void PartDecoder::check(std::string_view raw) {
  if (blank_only_) blank_only_ = std::ranges::all_of(raw, is_blank_byte);
  if (encoding_ == GMIME_CONTENT_ENCODING_BASE64 && !invalid_base64_) {
    invalid_base64_ = !std::ranges::all_of(raw, is_base64_byte);
  }
}

void PartDecoder::keep(std::string_view out) {
  if (out.empty()) return;
  decoded_ += out.size();
  // The budget is counted before the cap cut, so the chunk that crosses the cap is counted whole.
  budget_.decoded += out.size();
  if (budget_.decoded > budget_.limits.decoded_bytes) {
    over_budget_ = true;
    return;
  }
  // `bytes_` never grows past member_bytes, so this does not wrap. For example, a cap of 100 with
  // 90 kept and 30 decoded appends 10 and sets over_cap_.
  const std::uint64_t room = budget_.limits.member_bytes - bytes_.size();
  if (out.size() > room) {
    over_cap_ = true;
    out = out.substr(0, static_cast<std::size_t>(room));
  }
  bytes_.append({reinterpret_cast<const unsigned char*>(out.data()), out.size()});
}

}  // namespace talvo::mail
