/*
 * Ties quarantine entries to their files. An entry's id and stored name are checked before they
 * name a blob in the quarantine folder. describe_original records a file's path, and
 * restore_target turns that record back into the path to restore to. The path is kept as text,
 * plus the raw bytes only when the text would lose them.
 */
#include "quarantine/entry_paths.h"

#include <cerrno>
#include <system_error>

#include "platform/base/hex_text.h"
#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

constexpr std::size_t kIdDigits = 16;
constexpr std::string_view kBlobExtension = ".qbin";

}  // namespace

// The id must be exactly 16 lowercase hex digits and the stored name must be exactly that id plus
// ".qbin", so a stored name that passes holds no separator.
bool entry_steers_files(const QuarantineEntry& entry) {
  return entry.id.size() == kIdDigits && platform::is_hex_lower(entry.id) &&
         entry.stored == entry.id + std::string(kBlobExtension);
}

bool is_blob_name(std::string_view name) {
  if (!name.ends_with(kBlobExtension)) return false;
  const std::string_view id = name.substr(0, name.size() - kBlobExtension.size());
  return id.size() == kIdDigits && platform::is_hex_lower(id);
}

std::filesystem::path blob_path(const QuarantineEntry& entry) {
  return quarantine_dir() / entry.stored;
}

void discard_blob(const QuarantineEntry& entry) {
  // One that stays is named by no entry, and the next clear sweeps it.
  std::error_code ignored;
  std::filesystem::remove(blob_path(entry), ignored);
}

// The raw bytes win when present, but only if their UTF-8 rendering still equals the text. A NUL
// byte or a relative path is refused with the system's EINVAL text.
std::expected<std::filesystem::path, std::string> restore_target(const QuarantineEntry& entry) {
  const bool has_bytes = !entry.original_path_bytes.empty();
  const std::string& real = has_bytes ? entry.original_path_bytes : entry.original_path;
  const bool agrees = !has_bytes || platform::replace_invalid_utf8(real) == entry.original_path;
  const std::filesystem::path target(real);
  if (!agrees || real.find('\0') != std::string::npos || !target.is_absolute()) {
    return std::unexpected(platform::os_error_text(EINVAL));
  }
  return target;
}

void describe_original(const std::filesystem::path& path, QuarantineEntry& entry) {
  const std::string& real = path.native();
  entry.original_path = platform::replace_invalid_utf8(real);
  // The bytes are left empty when the text is already exact, which is how restore_target knows to
  // use the text.
  entry.original_path_bytes = platform::is_valid_utf8(real) ? std::string() : real;
  entry.file_name = platform::replace_invalid_utf8(path.filename().native());
}

}  // namespace talvo
