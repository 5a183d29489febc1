#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_read.h"
#include "store/json_form.h"
#include "store/strict_sax.h"

namespace talvo {

// Parses one JSON value by the stores' rules, stricter than the library's own:
// no byte-order mark, no NUL byte, only space, tab, LF and CR around the value,
// at most 127 levels of nesting. Objects keep a key given twice as two members
// (visible when iterating), so that record decoders can refuse a repeated field
// name.
std::expected<Json, std::string> parse_strict_json(std::string_view text);

// Store files are far smaller: a larger one counts as unreadable, unread.
inline constexpr std::size_t kStoreSizeLimit = 64 * 1024 * 1024;

// The whole text of a store file: a regular file of at most kStoreSizeLimit
// bytes of UTF-8, opened without blocking (a FIFO or a device in its place is
// refused at once). Nothing when no file exists; an error for any other
// failure.
std::expected<std::optional<std::string>, std::string> read_store_file(
    const std::filesystem::path& path);

// A store file opened as read_store_file opens it, for a reader that takes
// only part of it. Nothing when no file exists.
std::expected<std::optional<platform::OpenFile>, std::string> open_store_file(
    const std::filesystem::path& path);

// Parses an open store file from where it stands into the builder, reading it
// piece by piece: a builder that stops once it has all it keeps leaves the
// rest unread. What is read follows the rules of read_store_file and
// parse_strict_json (no byte-order mark, no NUL byte, UTF-8, the size cap).
std::expected<void, std::string> parse_store_file(const platform::OpenFile& file,
                                                  StrictSax& builder);

// True when the store file holds exactly `text`; a file of another size is
// not read.
bool store_file_holds(const std::filesystem::path& path, std::string_view text);

// The same for the file `name` of a folder held open, a link at the name
// refused (an elevated worker reads its requester's folder so).
std::expected<std::optional<std::string>, std::string> read_store_file_at(int folder,
                                                                          const char* name);

// The same with every failure folded into nothing.
std::optional<std::string> read_store_text(const std::filesystem::path& path);

// Reads a store file and decodes it; any failure gives `empty`, silently.
template <typename Record, typename Decoder>
Record read_store(const std::filesystem::path& path, Decoder decode, Record empty) {
  const std::optional<std::string> text = read_store_text(path);
  if (!text) return empty;
  const std::expected<Json, std::string> value = parse_strict_json(*text);
  if (!value) return empty;
  std::expected<Record, std::string> record = decode(*value);
  if (!record) return empty;
  return std::move(*record);
}

}  // namespace talvo
