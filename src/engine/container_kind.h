#pragma once

#include <span>
#include <string_view>

#include "engine/member_limits.h"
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

// Told by the first bytes: an archive's signature, a mailbox's "From " line or
// a message's MIME header fields, whatever the name says (the extensions .eml
// and .mbox name mail too); a kind the scope leaves out is none.
ContainerKind container_kind(std::string_view name, std::span<const unsigned char> head,
                             const ContainerScope& scope);

// A mailbox begins with its first message's "From " separator line.
bool starts_as_mailbox(std::span<const unsigned char> head);

// A message begins with its header fields, up to a blank line, and one of
// them is MIME-Version or Content-Type.
bool starts_as_mime_message(std::span<const unsigned char> head);

// A ZIP's central directory closes the source, whatever comes before it: a
// self-extracting archive's program, for instance. The end of a source read
// through its file is read into the room's file block.
bool ends_as_zip(const ContainerSource& source, MemberRoom& room);

}  // namespace talvo
