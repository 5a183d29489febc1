#pragma once

// Containers scanned for their members with the built-in rules, and the bytes
// their members are made of.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/compiled_rules.h"
#include "engine/container_kind.h"
#include "engine/member_limits.h"
#include "engine/member_scan.h"
#include "engine/rule_scanner.h"
#include "kit/archive_maker.h"
#include "kit/sample_text.h"

namespace talvo::test {

inline constexpr ContainerScope kBoth{.archives = true, .mail = true};

inline std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

inline MemberFindings scan_container(std::string_view name, const std::string& bytes,
                                     const MemberLimits& limits = {}) {
  RuleScanner scanner(compiled_rules());
  MemberRoom room;
  const ContainerKind kind = container_kind(name, bytes_of(bytes), kBoth);
  EXPECT_NE(kind, ContainerKind::none) << name;
  return scan_members(kind, bytes_of(bytes), ContainerSource::in_memory(bytes_of(bytes)), scanner,
                      room, kBoth, limits);
}

inline std::string found_member(const MemberFindings& findings) {
  return findings.detections.empty() ? std::string() : findings.detections.front().member;
}

// Bytes that do not compress, so that a stored member keeps its size.
inline std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return bytes;
}

inline std::string zip_of(std::vector<ArchiveMember> members, ArchiveOptions options = {}) {
  return make_archive(ArchiveFormat::zip, members, options);
}

// Incompressible bytes with the test text at their end.
inline std::string noise_then_eicar(std::size_t size) {
  return noise(size - eicar_text().size()) + eicar_text();
}

// A member cap a test can pass in a few dozen kilobytes.
inline constexpr MemberLimits kSmallMemberCap{.member_bytes = 64 * 1024};

}  // namespace talvo::test
