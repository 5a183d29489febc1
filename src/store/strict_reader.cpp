#include "store/strict_reader.h"

#include <vector>

#include "platform/files.h"
#include "platform/unicode.h"

namespace talvo {
namespace {

constexpr std::size_t kMaxDepth = 127;

// Builds the value while enforcing the nesting limit. Members are appended to
// the object's underlying vector directly so that a repeated key survives.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  Json result;
  std::string error;

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    pending_key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

 private:
  std::vector<Json*> open_containers_;
  std::string pending_key_;

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  // Places a value in the innermost open container and returns where it went.
  Json* place(Json value) {
    if (open_containers_.empty()) {
      result = std::move(value);
      return &result;
    }
    Json& container = *open_containers_.back();
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
        container.get_ref<Json::object_t&>());
    members.emplace_back(std::move(pending_key_), std::move(value));
    return &members.back().second;
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json empty_container) {
    if (open_containers_.size() >= kMaxDepth) return fail("recursion limit exceeded");
    open_containers_.push_back(place(std::move(empty_container)));
    return true;
  }

  bool close() {
    open_containers_.pop_back();
    return true;
  }
};

// True for the "-0" at `at` of a number that is exactly -0: not -0.5, -0e1 or
// -01, and not the exponent of 1e-0, which stays as it is.
bool is_integer_minus_zero(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "-0") return false;
  const char before = at > 0 ? text[at - 1] : ' ';
  if (before == 'e' || before == 'E') return false;
  const char after = at + 2 < text.size() ? text[at + 2] : ' ';
  return after != '.' && after != 'e' && after != 'E' && !(after >= '0' && after <= '9');
}

// The library reads the integer -0 as 0 and so loses its sign, which would let
// it pass as an unsigned value. Written as the float -0.0 it keeps the sign and
// fails an integer field like any other minus sign does.
std::string keep_minus_zero(std::string_view text) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    if (in_string) {
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (!is_integer_minus_zero(text, i)) continue;
    out += "0.0";
    ++i;
  }
  return out;
}

bool has_minus_zero(std::string_view text) {
  for (std::size_t at = text.find("-0"); at != std::string_view::npos;
       at = text.find("-0", at + 1)) {
    if (is_integer_minus_zero(text, at)) return true;
  }
  return false;
}

}  // namespace

std::expected<Json, std::string> parse_strict_json(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1");
  // The library ends its input at a NUL byte, which would accept "{}\0junk".
  // No JSON text holds one, not even inside a string.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("NUL byte at offset " + std::to_string(nul));
  }
  std::string rewritten;
  if (has_minus_zero(text)) {
    rewritten = keep_minus_zero(text);
    text = rewritten;
  }
  StrictBuilder builder;
  const bool parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed) return std::unexpected(builder.error.empty() ? "invalid JSON" : builder.error);
  return std::move(builder.result);
}

std::optional<std::string> read_store_text(const std::filesystem::path& path) {
  std::expected<std::string, std::string> bytes = platform::read_whole_file(path);
  if (!bytes || !platform::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace talvo
