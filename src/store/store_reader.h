#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file_read.h"
#include "store/json_form.h"

namespace talvo {

// What a field of a stored record takes: one JSON scalar (null, boolean,
// number or string), or a list of texts (an array of strings).
enum class FieldKind { scalar, texts };

struct FieldShape {
  std::string_view name;
  FieldKind kind = FieldKind::scalar;
};

// The fields of a record in field order, at most 64.
using RecordShape = std::span<const FieldShape>;

// Strict parsing (the rules of parse_strict_json) of a store whose value is one
// record of the given shape, building only what the record can hold: the
// values of keys that are no field names are checked and dropped unbuilt, and
// what no decoder of the record could accept (a container for a scalar field,
// anything but a string in a list of texts, a field name given twice, more
// values than fields) fails at once. The value
// built is the record object or array with its fields only; the record's own
// decoder then reads it.
std::expected<Json, std::string> parse_store_record(std::string_view text, RecordShape shape);

// The same for a store that is a list of such records: each record is handed
// to `sink` as soon as it is complete and is not kept, so memory follows the
// decoded records, not the text. The first failing record ends the parse.
using RecordSink = std::function<std::expected<void, std::string>(const Json& record)>;
std::expected<void, std::string> parse_store_list(std::string_view text, RecordShape shape,
                                                  const RecordSink& sink);

// The same over an open store file, read piece by piece and no further than
// its first `most` records: what follows them is neither read nor checked, so
// that a list past its cap costs only what its reader keeps.
std::expected<void, std::string> parse_store_list_file(const platform::OpenFile& file,
                                                       RecordShape shape, const RecordSink& sink,
                                                       std::size_t most);

}  // namespace talvo
