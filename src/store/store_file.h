#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "store/json_form.h"
#include "store/strict_reader.h"

namespace talvo {

enum class StoreFileState {
  missing,      // no file: the empty value, nothing to keep
  decoded,      // the file's value
  undecodable,  // a file is there but cannot be read or decoded
};

template <typename Record>
struct LoadedStore {
  Record value;
  StoreFileState state;
};

// Reads and decodes a store file. Whatever fails gives `empty`; the state tells
// a save whether a file it would replace must be kept aside first.
template <typename Record, typename Decoder>
LoadedStore<Record> load_store(const std::filesystem::path& path, Decoder decode, Record empty) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    return {std::move(empty), StoreFileState::missing};
  }
  const std::optional<std::string> text = read_store_text(path);
  if (text) {
    if (std::expected<Json, std::string> value = parse_strict_json(*text)) {
      if (std::expected<Record, std::string> record = decode(*value)) {
        return {std::move(*record), StoreFileState::decoded};
      }
    }
  }
  return {std::move(empty), StoreFileState::undecodable};
}

// Renames an undecodable store file to "<name>.unreadable-<seconds>[-n]" in
// its folder, so that the next save does not destroy what it could not read.
void keep_store_file_aside(const std::filesystem::path& path);

// Writes the value's pretty form atomically. Stats, history and the quarantine
// index ignore a failed write; the result is there for callers that report it.
std::expected<void, std::string> save_store(const std::filesystem::path& path, const Json& value);

}  // namespace talvo
