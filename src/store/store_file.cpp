/*
 * Sets an unreadable store file aside and writes store text. keep_store_file_aside moves the file
 * to a timestamped sibling name without replacing any earlier copy. save_store and save_store_text
 * both end in write_store_text, which refuses any path that refused_store_path names and otherwise
 * writes the text with mode 0600. Its failure also records whether the new text already took the
 * name.
 */
#include "store/store_file.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "store/data_folder.h"

namespace talvo {

void keep_store_file_aside(const std::filesystem::path& path) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  if (refused_store_path(path)) return;
  std::error_code error;
  // A folder in the file's place holds no store; the save fails on it instead.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
  // Attempt 0 tries ".unreadable-<seconds>", later ones "-1" to "-99". If every name is taken, the
  // file stays where it is.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path aside = path;
    aside += attempt == 0 ? fmt::format(".unreadable-{}", seconds)
                          : fmt::format(".unreadable-{}-{}", seconds, attempt);
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, error))) continue;
    // Only a copy kept meanwhile under that name is a reason to try the next.
    const auto renamed = platform::rename_without_replacing(path, aside);
    // Stops on success, or when the rename failed but nothing holds the aside name, since another
    // name would fail for the same reason.
    if (renamed || !std::filesystem::exists(std::filesystem::symlink_status(aside, error))) return;
  }
}

std::expected<void, std::string> save_store(const std::filesystem::path& path, const Json& value) {
  return save_store_text(path, to_pretty_json(value));
}

std::expected<void, std::string> save_store_text(const std::filesystem::path& path,
                                                 std::string_view pretty) {
  if (auto written = write_store_text(path, pretty); !written) {
    return std::unexpected(std::move(written.error().text));
  }
  return {};
}

std::expected<void, StoreSaveFailure> write_store_text(const std::filesystem::path& path,
                                                       std::string_view pretty) {
  if (std::optional<std::string> refused = refused_store_path(path)) {
    return std::unexpected(StoreSaveFailure{std::move(*refused)});
  }
  auto written = platform::write_file(path, pretty, {.mode = 0600});
  if (!written) {
    // Only an unflushed failure means the new text holds the name; every other kind leaves the old
    // text in place.
    const bool replaced = written.error().kind == platform::WriteFailure::Kind::unflushed;
    return std::unexpected(StoreSaveFailure{std::move(written.error().text), replaced});
  }
  return {};
}

}  // namespace talvo
