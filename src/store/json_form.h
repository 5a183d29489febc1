#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace talvo {

// Keys keep the record's field order.
using Json = nlohmann::ordered_json;

// Stored files: two-space indent, ": " after keys, no final line break.
std::string to_pretty_json(const Json& value);

// Command answers and events: no whitespace at all.
std::string to_compact_json(const Json& value);

// Both forms write non-ASCII text and "/" raw, escape only the quotation mark,
// the backslash and control characters, write finite floats in their shortest
// round-trip form and non-finite ones as null, and replace invalid UTF-8 by
// U+FFFD instead of failing. The compact form writes a float in fixed notation
// from 1e-5 up to below 1e16 (32.0, 0.00001) and with an exponent outside that
// range (1e16, 5.12e-7); stores hold no floats.

}  // namespace talvo
