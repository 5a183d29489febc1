#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_form.h"
#include "store/store_reader.h"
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

// Hands a store file's text (read_store_file) to `read`, which gives the
// record or nothing. Whatever fails gives `empty`, an allocation failure
// included; the state tells a save whether a file it would replace must be
// kept aside first.
template <typename Record, typename Read>
LoadedStore<Record> decode_store_text(
    const std::expected<std::optional<std::string>, std::string>& text, Read read, Record empty) {
  if (text && !*text) return {std::move(empty), StoreFileState::missing};
  if (text) {
    try {
      if (std::optional<Record> record = read(std::string_view(**text))) {
        return {std::move(*record), StoreFileState::decoded};
      }
    } catch (const std::bad_alloc&) {
      // Reads like any other file that cannot be decoded.
    }
  }
  return {std::move(empty), StoreFileState::undecodable};
}

template <typename Record, typename Read>
LoadedStore<Record> load_store_with(const std::filesystem::path& path, Read read, Record empty) {
  return decode_store_text(read_store_file(path), read, std::move(empty));
}

// The reader of a store of any shape: the whole value is built, then decoded.
template <typename Record, typename Decoder>
auto value_reader(Decoder decode) {
  return [decode](std::string_view text) -> std::optional<Record> {
    std::expected<Json, std::string> value = parse_strict_json(text);
    if (!value) return std::nullopt;
    std::expected<Record, std::string> record = decode(*value);
    if (!record) return std::nullopt;
    return std::move(*record);
  };
}

template <typename Record, typename Decoder>
LoadedStore<Record> load_store(const std::filesystem::path& path, Decoder decode, Record empty) {
  return load_store_with(path, value_reader<Record>(decode), std::move(empty));
}

// The reader of a store holding one record of the given shape
// (parse_store_record).
template <typename Record, typename Decoder>
auto record_reader(RecordShape shape, Decoder decode) {
  return [shape, decode](std::string_view text) -> std::optional<Record> {
    std::expected<Json, std::string> value = parse_store_record(text, shape);
    if (!value) return std::nullopt;
    std::expected<Record, std::string> record = decode(*value);
    if (!record) return std::nullopt;
    return std::move(*record);
  };
}

// A store holding one record of the given shape.
template <typename Record, typename Decoder>
LoadedStore<Record> load_record_store(const std::filesystem::path& path, RecordShape shape,
                                      Decoder decode, Record empty) {
  return load_store_with(path, record_reader<Record>(shape, decode), std::move(empty));
}

// Decodes each record of a list as soon as it is read into `elements`.
template <typename Element, typename Decoder>
RecordSink element_sink(std::vector<Element>& elements, Decoder decode) {
  return [&elements, decode](const Json& value) -> std::expected<void, std::string> {
    std::expected<Element, std::string> element = decode(value);
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
    return {};
  };
}

// A store holding a list of records of the given shape (parse_store_list),
// each decoded as soon as it is read; one that fails empties the whole list.
template <typename Element, typename Decoder>
auto list_reader(RecordShape shape, Decoder decode) {
  return [shape, decode](std::string_view text) -> std::optional<std::vector<Element>> {
    std::vector<Element> elements;
    if (!parse_store_list(text, shape, element_sink(elements, decode))) return std::nullopt;
    return elements;
  };
}

template <typename Element, typename Decoder>
LoadedStore<std::vector<Element>> load_list_store(const std::filesystem::path& path,
                                                  RecordShape shape, Decoder decode) {
  return load_store_with(path, list_reader<Element>(shape, decode), std::vector<Element>{});
}

// The same, kept to the first `most` records (a list kept newest first and
// cut at a cap): the file is read only as far as they go, and what follows
// them is neither read nor checked.
template <typename Element, typename Decoder>
LoadedStore<std::vector<Element>> load_list_store_head(const std::filesystem::path& path,
                                                       RecordShape shape, Decoder decode,
                                                       std::size_t most) {
  const std::expected<std::optional<platform::OpenFile>, std::string> file = open_store_file(path);
  if (file && !*file) return {{}, StoreFileState::missing};
  if (file) {
    try {
      std::vector<Element> elements;
      if (parse_store_list_file(**file, shape, element_sink(elements, decode), most)) {
        return {std::move(elements), StoreFileState::decoded};
      }
    } catch (const std::bad_alloc&) {
      // Reads like any other file that cannot be decoded.
    }
  }
  return {{}, StoreFileState::undecodable};
}

// Renames an undecodable store file to "<name>.unreadable-<seconds>[-n]" in
// its folder, so that the next save does not destroy what it could not read.
// An earlier kept copy is never replaced.
void keep_store_file_aside(const std::filesystem::path& path);

// Writes the value's pretty form atomically into a private file (mode 0600),
// never through a link. Stats, history and the quarantine index ignore a
// failed write; the result is there for callers that report it.
std::expected<void, std::string> save_store(const std::filesystem::path& path, const Json& value);
// The same for a pretty form made by the caller (to_pretty_json).
std::expected<void, std::string> save_store_text(const std::filesystem::path& path,
                                                 std::string_view pretty);

// Why a store could not be saved. `replaced`: the new text took the store's
// name all the same, but its folder could not be flushed, so that a crash may
// bring the old text back; otherwise the old text is still in place.
struct StoreSaveFailure {
  std::string text;
  bool replaced = false;
};
// save_store_text, for a store whose earlier steps depend on which text is
// in place (the quarantine index and its blobs).
std::expected<void, StoreSaveFailure> write_store_text(const std::filesystem::path& path,
                                                       std::string_view pretty);

}  // namespace talvo
