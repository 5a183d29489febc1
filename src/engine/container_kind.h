#pragma once

#include <span>
#include <string_view>

#include "store/settings.h"

namespace talvo {

// What the scan may open besides the file's own bytes, as the settings say.
struct ContainerScope {
  bool archives = false;
  bool mail = false;

  bool operator==(const ContainerScope&) const = default;
};

// `scan_archives` opens archives, `scan_email` mail.
ContainerScope container_scope(const Settings& settings);

// The kinds of files whose members are scanned. `compressed` is one gzip,
// bzip2 or xz stream: a tar inside it, or its single decompressed content.
enum class ContainerKind { none, zip, seven_zip, rar, tar, compressed, mail };

// Told by the first bytes (and, for mail, by the name's extension .eml or
// .mbox too), never by the name alone; a kind the scope leaves out is none.
ContainerKind container_kind(std::string_view name, std::span<const unsigned char> head,
                             const ContainerScope& scope);

// A mailbox begins with its first message's "From " separator line.
bool starts_as_mailbox(std::span<const unsigned char> head);

}  // namespace talvo
