#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/container_kind.h"
#include "engine/member_limits.h"
#include "engine/rule_scanner.h"
#include "engine/scan_records.h"
#include "platform/files/descriptor.h"

namespace talvo {

struct MemberFindings {
  // The detections of the first member that matched, each naming it.
  std::vector<Detection> detections;
  std::uint64_t unscanned = 0;
  std::optional<UnscannedMember> first_unscanned;
};

// Matches every member of the container with the scanner's rules, as a file
// of its own: containers inside it are opened in turn down to the limits'
// depth (those of the scope only), and the first member that matches ends the
// scan. `head` is the first bytes of the container, as its kind was told by.
// What is read goes to the scanning thread's `room`.
MemberFindings scan_members(ContainerKind kind, std::span<const unsigned char> head,
                            const ContainerSource& source, RuleScanner& scanner, MemberRoom& room,
                            const ContainerScope& scope, const MemberLimits& limits = {});

// The members of a file the scan read: `head` is what it read of the file,
// through `file`, which reads the rest when the head is not the whole file.
// Nothing when the file is no container of the scope.
MemberFindings scan_file_members(std::string_view path, std::span<const unsigned char> head,
                                 const platform::Descriptor& file, RuleScanner& scanner,
                                 MemberRoom& room, const ContainerScope& scope);

// The result's words for the first member left unscanned in the file at
// `path`: "a.zip → b.bin : chiffré"; empty when every member was scanned.
std::string unscanned_reason(std::string_view path, const MemberFindings& findings);

}  // namespace talvo
