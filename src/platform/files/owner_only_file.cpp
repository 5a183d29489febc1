/*
 * Reads a key-like file without following links and forces its mode to 0600 before reading,
 * reporting the earlier mode.
 */
#include "platform/files/owner_only_file.h"

#include <sys/stat.h>

#include "platform/base/os_error.h"
#include "platform/files/file_read.h"

namespace talvo::platform {
namespace {

constexpr std::uint32_t kOwnerOnly = 0600;

}  // namespace

std::expected<OwnerOnlyContent, std::string> read_owner_only_file(const std::filesystem::path& path,
                                                                  std::size_t max_bytes) {
  std::expected<OpenFile, ReadFailure> file =
      open_regular_file(path, {.cap = max_bytes, .follow_links = false});
  // A missing file is not an error: bytes stays empty.
  if (!file && file.error().missing()) return OwnerOnlyContent{};
  if (!file) return std::unexpected(std::move(file.error().text));
  OwnerOnlyContent read;
  if (file->mode != kOwnerOnly) {
    // The mode is narrowed before the bytes are read, and former_mode is set only once fchmod
    // succeeded; at 0600 it stays empty.
    if (::fchmod(file->fd.get(), kOwnerOnly) != 0) return std::unexpected(last_os_error_text());
    read.former_mode = file->mode;
  }
  std::expected<std::string, ReadFailure> bytes = read_open_file(*file, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  read.bytes = std::move(*bytes);
  return read;
}

}  // namespace talvo::platform
