#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"

namespace talvo::platform {

enum class FileAccess { read, write };

struct RegularFileFlags {
  FileAccess access = FileAccess::read;
  // It must be this very file (ESTALE otherwise): one put in its place since
  // is never opened.
  std::optional<FileIdentity> expected = std::nullopt;
  // It must lie on this device (EXDEV otherwise).
  std::optional<std::uint64_t> device = std::nullopt;
};

struct RegularFile {
  Descriptor file;
  FileIdentity identity{};
  std::uint32_t mode = 0;  // its permission, set-id and sticky bits
  std::uint64_t size = 0;  // as it was opened
};

// The one opener of a regular file in an open folder: the entry `name` is
// looked at without following a link, so that no FIFO or device is ever
// opened, then opened without following a link, without blocking and never
// as a controlling terminal, and checked to be the file looked at. Failures
// are errno values: ENOENT also for a name that is not plain (a "/", "." or
// ".."), ELOOP for a link, EISDIR for anything that is no regular file (a
// folder, a FIFO, a device), ESTALE for a file swapped between the look and
// the open, and ESTALE or EXDEV as the flags say.
std::expected<RegularFile, int> open_regular_file_at(int folder, std::string_view name,
                                                     const RegularFileFlags& flags = {});

}  // namespace talvo::platform
