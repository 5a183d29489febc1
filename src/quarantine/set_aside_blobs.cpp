#include "quarantine/set_aside_blobs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/base/os_error.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "quarantine/entry_paths.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

constexpr std::string_view kSetAsideEnd = ".deleted";

std::filesystem::path set_aside_path_of(std::string_view stored) {
  return quarantine_dir() / ("." + std::string(stored) + std::string(kSetAsideEnd));
}

// The blob name a set-aside name stands for.
std::string_view stored_of(std::string_view set_aside) {
  return set_aside.substr(1, set_aside.size() - 1 - kSetAsideEnd.size());
}

bool is_named(const std::vector<QuarantineEntry>& entries, std::string_view stored) {
  return std::ranges::any_of(entries, [&](const QuarantineEntry& entry) {
    return entry_steers_files(entry) && entry.stored == stored;
  });
}

}  // namespace

bool is_set_aside_name(std::string_view name) {
  return name.size() > 1 + kSetAsideEnd.size() && name.starts_with('.') &&
         name.ends_with(kSetAsideEnd) && is_blob_name(stored_of(name));
}

std::expected<bool, std::string> set_blob_aside(const QuarantineEntry& entry) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(blob_path(entry), error))) {
    if (!error || error == std::errc::no_such_file_or_directory) return false;
    return std::unexpected(platform::os_error_text(error.value()));
  }
  const platform::FileResult moved =
      platform::rename_without_replacing(blob_path(entry), set_aside_path_of(entry.stored));
  if (!moved) return std::unexpected(moved.error());
  return true;
}

std::expected<void, std::string> put_blob_back(const QuarantineEntry& entry) {
  return platform::rename_without_replacing(set_aside_path_of(entry.stored), blob_path(entry));
}

void remove_set_aside_blob(const QuarantineEntry& entry) {
  // One that stays is named by no entry: the next change removes it.
  (void)platform::remove_file(set_aside_path_of(entry.stored));
}

void recover_set_aside_blobs(const std::vector<QuarantineEntry>& entries) {
  const std::filesystem::path folder = quarantine_dir();
  const std::expected<std::vector<platform::FolderEntry>, int> items =
      platform::list_folder(folder);
  // A folder that cannot be listed fails the change's own steps just after.
  if (!items) return;
  for (const platform::FolderEntry& item : *items) {
    if (item.kind != platform::EntryKind::file || !is_set_aside_name(item.name)) continue;
    const std::string stored(stored_of(item.name));
    if (!is_named(entries, stored)) {
      (void)platform::remove_file(folder / item.name);  // tried again by the next change
      continue;
    }
    // Never over a blob of that name: the one in place is the entry's. One
    // that cannot go back now is tried again by the next change.
    (void)platform::rename_without_replacing(folder / item.name, folder / stored);
  }
}

}  // namespace talvo
