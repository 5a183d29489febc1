// The stores' JSON reader against the library's own: it may refuse more (a
// byte-order mark, a NUL byte, where the library stops reading, nesting past
// 127 levels) but never less, and what it reads is written in both forms as
// text that reads back to the same value.
#include <algorithm>

#include "fuzz_target.h"
#include "platform/base/unicode.h"
#include "store/json_form.h"
#include "store/strict_reader.h"

namespace {

using talvo::Json;

constexpr std::size_t kMaxDepth = 127;

// The deepest nesting of a text the library accepts: brackets outside strings.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

void check_written_form(const Json& value, const std::string& written) {
  FUZZ_CHECK(talvo::platform::is_valid_utf8(written));
  const std::expected<Json, std::string> again = talvo::parse_strict_json(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == value);
  FUZZ_CHECK(talvo::to_compact_json(*again) == talvo::to_compact_json(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = talvo::fuzz::input_text(data, size);
  const std::expected<Json, std::string> value = talvo::parse_strict_json(text);
  const bool library_accepts = Json::accept(text);
  const bool stricter_rule = text.starts_with("\xEF\xBB\xBF") ||
                             text.find('\0') != std::string_view::npos ||
                             (library_accepts && nesting_depth(text) > kMaxDepth);
  FUZZ_CHECK(value.has_value() == (library_accepts && !stricter_rule));
  if (!value) {
    FUZZ_CHECK(!value.error().empty());
    return 0;
  }
  check_written_form(*value, talvo::to_compact_json(*value));
  check_written_form(*value, talvo::to_pretty_json(*value));
  return 0;
}
