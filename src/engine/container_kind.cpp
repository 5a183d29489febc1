/*
 * Decides from a file's first bytes, and for mail also its name, whether it is a container whose
 * members get scanned, and recognises a ZIP by its end record. container_kind tries the archive
 * signatures before the mail tests, so a head that looks like both counts as an archive.
 * ends_as_zip works on the last bytes of the source, holding up to 65,557 of them, read into the
 * room's file block when the source is a file. It then confirms the central directory, or the
 * Zip64 locator, with one short read at the offset the record gives.
 */
#include "engine/container_kind.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

// The signature's bytes must appear at `offset` bytes into the head: 257 for the tar magic, 0 for
// every other archive kind.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  ContainerKind kind;
};

using namespace std::string_view_literals;

// An empty ZIP (end record first) holds nothing to scan.
constexpr std::array kArchiveSignatures = {
    Signature{0, "PK\x03\x04"sv, ContainerKind::zip},
    Signature{0, "PK\x07\x08"sv, ContainerKind::zip},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, ContainerKind::seven_zip},
    Signature{0, "Rar!\x1A\x07"sv, ContainerKind::rar},
    Signature{257, "ustar"sv, ContainerKind::tar},
    Signature{0, "\x1F\x8B\x08"sv, ContainerKind::compressed},
    Signature{0, "BZh"sv, ContainerKind::compressed},
    Signature{0,
              "\xFD"
              "7zXZ\x00"sv,
              ContainerKind::compressed},
};

bool has_signature(std::span<const unsigned char> head, const Signature& signature) {
  // A head too short to hold the whole signature never matches; tar needs at least 262 bytes.
  if (head.size() < signature.offset + signature.bytes.size()) return false;
  return std::equal(
      signature.bytes.begin(), signature.bytes.end(),
      head.begin() + static_cast<std::ptrdiff_t>(signature.offset),
      [](char wanted, unsigned char found) { return static_cast<unsigned char>(wanted) == found; });
}

bool has_mail_extension(std::string_view name) {
  // Only the part after the last slash is looked at. A dot at its start, as in ".eml", is no
  // extension, and the comparison ignores ASCII case.
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return platform::equals_ignore_ascii_case(extension, "eml") ||
         platform::equals_ignore_ascii_case(extension, "mbox");
}

// Header fields are looked for this far into the file.
constexpr std::size_t kHeaderBlockBytes = 64 * 1024;

bool is_field_name_byte(unsigned char byte) {
  // Printable ASCII from 33 to 126, so a space or a colon ends or breaks a field name.
  return byte > 32 && byte < 127 && byte != ':';
}

bool is_mime_field(std::string_view name) {
  return platform::equals_ignore_ascii_case(name, "mime-version") ||
         platform::equals_ignore_ascii_case(name, "content-type");
}

// The name of a "Name: value" line; none for any other line.
std::optional<std::string_view> field_name(std::string_view line) {
  const std::size_t colon = line.find(':');
  // A colon at position 0 or no colon at all means the line is no field.
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(0, colon);
  if (!std::ranges::all_of(
          name, [](char c) { return is_field_name_byte(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return name;
}

// The ZIP end record's fields, little-endian.
std::uint32_t little_endian(std::span<const unsigned char> bytes, std::size_t at,
                            std::size_t width) {
  std::uint32_t value = 0;
  // Reads from the highest byte down to the lowest, so bytes 0x16 0x00 with width 2 give 22. The
  // width never goes above 4 here.
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
  return value;
}

bool starts_with_bytes(std::span<const unsigned char> bytes, std::size_t at,
                       std::string_view wanted) {
  if (at + wanted.size() > bytes.size()) return false;
  return std::equal(wanted.begin(), wanted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// The record's comment length sits at byte 20, the directory's size at 12 and its offset at 16.
constexpr std::size_t kEndRecordBytes = 22;
// The longest comment a 16-bit length allows, which bounds how far from the end the record can
// lie.
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::string_view kEndRecord = "PK\x05\x06";
constexpr std::string_view kDirectoryEntry = "PK\x01\x02";
constexpr std::string_view kZip64Locator = "PK\x06\x07";
constexpr std::size_t kZip64LocatorBytes = 20;

bool ends_with_comment_at(std::span<const unsigned char> tail, std::size_t at) {
  // True when the record at `at`, plus the comment length it declares, ends exactly at the tail's
  // last byte.
  return at + kEndRecordBytes + little_endian(tail, at + 20, 2) == tail.size();
}

// Where the end record lies in `tail`, whose last byte ends the source: the
// last one whose comment reaches exactly to the end. Every file that names
// no container by its first bytes is searched so, at memchr's pace.
std::optional<std::size_t> end_record_at(std::span<const unsigned char> tail) {
  if (tail.size() < kEndRecordBytes) return std::nullopt;
  const std::size_t last = tail.size() - kEndRecordBytes;
  // Most archives end with a record without comment.
  if (starts_with_bytes(tail, last, kEndRecord) && ends_with_comment_at(tail, last)) return last;
  const std::string_view text(reinterpret_cast<const char*>(tail.data()), tail.size());
  std::optional<std::size_t> found;
  // Every occurrence is checked and the last that fits is kept, since a comment may itself contain
  // the signature. The bound `at <= last` keeps the 20-byte offset of the comment length inside
  // the tail.
  for (std::size_t at = text.find(kEndRecord); at != std::string_view::npos && at <= last;
       at = text.find(kEndRecord, at + 1)) {
    if (ends_with_comment_at(tail, at)) found = at;
  }
  return found;
}

bool bytes_at_are(const ContainerSource& source, std::uint64_t offset, std::string_view wanted) {
  // Four bytes suffice because every signature checked this way is four long. A short or failed
  // read gives false.
  std::array<unsigned char, 4> found{};
  const std::optional<std::size_t> count =
      source.read(offset, std::span(found).first(wanted.size()));
  return count && *count == wanted.size() && starts_with_bytes(found, 0, wanted);
}

}  // namespace

bool starts_as_mime_message(std::span<const unsigned char> head) {
  // Only the first 64 KiB is searched, so a header block that runs past it is not taken for a
  // message.
  const std::string_view text(reinterpret_cast<const char*>(head.data()),
                              std::min(head.size(), kHeaderBlockBytes));
  bool fields = false;
  bool mime = false;
  for (std::size_t at = 0; at < text.size();) {
    // LF, CRLF or a lone CR, as the mail reader ends lines.
    const std::size_t end = text.find_first_of("\r\n", at);
    // Text with no further line end before the blank line means no message.
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(at, end - at);
    // A CRLF counts as one line end; taking it as two would produce an empty line and end the
    // header early.
    at = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
    if (line.empty()) return fields && mime;
    // A folded continuation line is accepted only after a field has begun.
    if (line.front() == ' ' || line.front() == '\t') {
      if (!fields) return false;
      continue;
    }
    const std::optional<std::string_view> name = field_name(line);
    if (!name) return false;
    fields = true;
    mime = mime || is_mime_field(*name);
  }
  return false;
}

bool ends_as_zip(const ContainerSource& source, MemberRoom& room) {
  if (source.size < kEndRecordBytes) return false;
  const auto tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(source.size, kEndRecordBytes + kLongestComment));
  const std::uint64_t tail_start = source.size - tail_size;
  // For a source held in memory, the tail is its last bytes, at most tail_size of them. A file
  // source replaces it just below.
  std::span<const unsigned char> tail = source.bytes.last(std::min(tail_size, source.bytes.size()));
  if (source.file != nullptr) {
    const std::span<unsigned char> read = room.file_block(tail_size);
    const std::optional<std::size_t> count = source.read(tail_start, read);
    // A short or failed read of the tail means no ZIP.
    if (!count || *count != read.size()) return false;
    tail = read;
  }
  const std::optional<std::size_t> at = end_record_at(tail);
  if (!at) return false;
  const std::uint64_t record = tail_start + *at;
  const std::uint32_t directory_bytes = little_endian(tail, *at + 12, 4);
  const std::uint32_t directory_offset = little_endian(tail, *at + 16, 4);
  // All ones in either field means the real values are in Zip64 records, so only the locator 20
  // bytes before the end record is checked. Otherwise the directory must be non-empty, no larger
  // than the offset of the end record, and begin with a directory entry.
  if (directory_bytes == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
    return record >= kZip64LocatorBytes &&
           bytes_at_are(source, record - kZip64LocatorBytes, kZip64Locator);
  }
  // The directory lies right before its end record, wherever the stub moved it.
  return directory_bytes > 0 && directory_bytes <= record &&
         bytes_at_are(source, record - directory_bytes, kDirectoryEntry);
}

ContainerScope container_scope(const Settings& settings) {
  return {.archives = settings.scan_archives, .mail = settings.scan_email};
}

bool starts_as_mailbox(std::span<const unsigned char> head) {
  return has_signature(head, {0, "From "sv, ContainerKind::mail});
}

ContainerKind container_kind(std::string_view name, std::span<const unsigned char> head,
                             const ContainerScope& scope) {
  // Archives are tried first, so a ZIP named .eml is still a ZIP when archives are in scope.
  if (scope.archives) {
    for (const Signature& signature : kArchiveSignatures) {
      if (has_signature(head, signature)) return signature.kind;
    }
  }
  if (scope.mail &&
      (has_mail_extension(name) || starts_as_mailbox(head) || starts_as_mime_message(head))) {
    return ContainerKind::mail;
  }
  return ContainerKind::none;
}

}  // namespace talvo
