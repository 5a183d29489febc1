#include "engine/container_kind.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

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
  if (head.size() < signature.offset + signature.bytes.size()) return false;
  return std::equal(
      signature.bytes.begin(), signature.bytes.end(),
      head.begin() + static_cast<std::ptrdiff_t>(signature.offset),
      [](char wanted, unsigned char found) { return static_cast<unsigned char>(wanted) == found; });
}

bool has_mail_extension(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return platform::equals_ignore_ascii_case(extension, "eml") ||
         platform::equals_ignore_ascii_case(extension, "mbox");
}

}  // namespace

ContainerScope container_scope(const Settings& settings) {
  return {.archives = settings.scan_archives, .mail = settings.scan_email};
}

bool starts_as_mailbox(std::span<const unsigned char> head) {
  return has_signature(head, {0, "From "sv, ContainerKind::mail});
}

ContainerKind container_kind(std::string_view name, std::span<const unsigned char> head,
                             const ContainerScope& scope) {
  if (scope.archives) {
    for (const Signature& signature : kArchiveSignatures) {
      if (has_signature(head, signature)) return signature.kind;
    }
  }
  if (scope.mail && (has_mail_extension(name) || starts_as_mailbox(head))) {
    return ContainerKind::mail;
  }
  return ContainerKind::none;
}

}  // namespace talvo
