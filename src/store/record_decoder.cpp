/*
 * Decodes JSON records against a list of field specs and reads single values, with error texts of
 * one fixed wording. decode_record accepts a record either as an object, matched by key, or as an
 * array, matched by position. Each field's read callback does the conversion. The first failure
 * returns its text unchanged and stops the decode. describe_unexpected, invalid_type and
 * invalid_integer_value build the "invalid type: X, expected Y" and "invalid value: X, expected Y"
 * messages that the readers below share.
 */
#include "store/record_decoder.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace talvo {
namespace {

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string float_text(double value) {
  // fmt's shortest form writes 3.0 as "3", so ".0" is added when the text has no point, no
  // exponent and no n. The n test leaves "nan" and "inf" as they are.
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string invalid_integer_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_unexpected(value), expected);
}

DecodeResult decode_object(const Json& value, std::string_view record_name,
                           std::span<const FieldSpec> fields, MissingFields missing) {
  (void)record_name;
  // seen marks each spec already filled, so a key given twice is refused instead of being read
  // twice. Keys that match no spec are passed over without error.
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : value.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      if (seen[i]) return std::unexpected(fmt::format("duplicate field `{}`", key));
      seen[i] = true;
      // The first failing read ends the whole decode with that read's message.
      if (DecodeResult read = fields[i].read(member); !read) return read;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // An unseen field is skipped when it has a default or the caller keeps defaults. An optional
    // field is read as if null had been given. Any other unseen field fails with "missing field",
    // named after the first such spec.
    if (seen[i] || fields[i].has_default || missing == MissingFields::keep_defaults) continue;
    if (fields[i].optional) {
      if (DecodeResult read = fields[i].read(Json(nullptr)); !read) return read;
      continue;
    }
    return std::unexpected(fmt::format("missing field `{}`", fields[i].name));
  }
  return {};
}

DecodeResult decode_array(const Json& value, std::string_view record_name,
                          std::span<const FieldSpec> fields, MissingFields missing) {
  // In the array form, more elements than specs is always an error. Fewer elements fails only
  // under MissingFields::fail, and only when some spec past the given elements lacks a default.
  // Example: 3 elements for 5 specs, the last two with defaults, reads the first three and leaves
  // the rest untouched. Optional specs get no null read here.
  if (value.size() > fields.size()) {
    return std::unexpected(
        fmt::format("invalid length {}, expected fewer elements in array", value.size()));
  }
  const bool rest_defaulted =
      std::all_of(fields.begin() + static_cast<std::ptrdiff_t>(value.size()), fields.end(),
                  [](const FieldSpec& field) { return field.has_default; });
  if (value.size() < fields.size() && missing == MissingFields::fail && !rest_defaulted) {
    return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} elements",
                                       value.size(), record_name, fields.size()));
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (DecodeResult read = fields[i].read(value[i]); !read) return read;
  }
  return {};
}

}  // namespace

// Names the value as the messages show it. Integers are printed in whichever signed or unsigned
// form the library holds, strings are quoted by quote_text, floats get a forced decimal part, and
// arrays and objects appear only as "sequence" and "map".
std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unknown value";
  }
}

std::string debug_quoted(std::string_view text) {
  return quote_text(text);
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected);
}

DecodeResult decode_record(const Json& value, std::string_view record_name,
                           std::span<const FieldSpec> fields, MissingFields missing) {
  // Anything but an object or an array is refused with "invalid type: …, expected struct
  // <record_name>".
  if (value.is_object()) return decode_object(value, record_name, fields, missing);
  if (value.is_array()) return decode_array(value, record_name, fields, missing);
  return std::unexpected(invalid_type(value, fmt::format("struct {}", record_name)));
}

std::expected<bool, std::string> read_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::string, std::string> read_text(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// A JSON integer that is not negative, whichever way the library stored it.
static std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
  if (auto number = non_negative_integer(value)) return *number;
  // A negative integer has the right type but a bad value, so it gets "invalid value". Floats,
  // strings and the rest get "invalid type".
  if (value.is_number_integer()) return std::unexpected(invalid_integer_value(value, "u64"));
  return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::uint32_t, std::string> read_u32(const Json& value) {
  // is_number_integer is also true for unsigned values, so an unsigned number too large for u32
  // reaches the "invalid value" line. Example: 4294967296 gives "invalid value: integer
  // `4294967296`, expected u32".
  if (auto number = non_negative_integer(value);
      number && *number <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(*number);
  }
  if (value.is_number_integer()) return std::unexpected(invalid_integer_value(value, "u32"));
  return std::unexpected(invalid_type(value, "u32"));
}

std::expected<std::int64_t, std::string> read_i64(const Json& value) {
  // An unsigned value above the int64 maximum is refused as an invalid value; a signed value
  // always fits and is returned as it is.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(invalid_integer_value(value, "i64"));
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(invalid_type(value, "i64"));
}

std::expected<std::optional<std::uint64_t>, std::string> read_optional_u64(const Json& value) {
  // Null means absent. Any other value must pass read_u64, and its error text is passed on
  // unchanged; the other optional readers follow the same rule.
  if (value.is_null()) return std::optional<std::uint64_t>{};
  std::expected<std::uint64_t, std::string> number = read_u64(value);
  if (!number) return std::unexpected(std::move(number.error()));
  return std::optional<std::uint64_t>{*number};
}

std::expected<std::optional<std::uint32_t>, std::string> read_optional_u32(const Json& value) {
  if (value.is_null()) return std::optional<std::uint32_t>{};
  std::expected<std::uint32_t, std::string> number = read_u32(value);
  if (!number) return std::unexpected(std::move(number.error()));
  return std::optional<std::uint32_t>{*number};
}

std::expected<std::optional<std::string>, std::string> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  std::expected<std::string, std::string> text = read_text(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>{std::move(*text)};
}

std::expected<std::vector<std::string>, std::string> read_text_list(const Json& value) {
  // Every element must be a JSON string; read_list applies read_text to each one.
  return read_list<std::string>(value, read_text);
}

}  // namespace talvo
