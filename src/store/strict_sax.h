#pragma once

#include <cstddef>
#include <expected>
#include <istream>
#include <string>
#include <string_view>

#include "store/json_form.h"

namespace talvo {

// The library's parser events under the stores' rules: at most 127 levels of
// nesting, and the integer -0 kept as the float -0.0 (the library would read
// it as 0 and lose the sign, letting it pass as an unsigned value). Builders
// derive from it and receive values, containers and keys in text order.
class StrictSax : public nlohmann::json_sax<Json> {
 public:
  const std::string& error() const { return error_; }
  // The builder ended the parse itself, having all it keeps: what follows
  // is neither read nor checked.
  bool stopped() const { return stopped_; }

  bool null() final { return value(Json(nullptr)); }
  bool boolean(bool flag) final { return value(Json(flag)); }
  // "0" comes as an unsigned value: a signed zero was written "-0".
  bool number_integer(number_integer_t number) final {
    return value(number == 0 ? Json(-0.0) : Json(number));
  }
  bool number_unsigned(number_unsigned_t number) final { return value(Json(number)); }
  bool number_float(number_float_t number, const string_t&) final { return value(Json(number)); }
  bool string(string_t& text) final { return value(Json(std::move(text))); }
  bool binary(binary_t&) final { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) final { return enter() && open(true); }
  bool key(string_t& name) final { return member(name); }
  bool end_object() final { return leave(); }
  bool start_array(std::size_t) final { return enter() && open(false); }
  bool end_array() final { return leave(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) final {
    return fail(ex.what());
  }

 protected:
  virtual bool value(Json scalar) = 0;
  virtual bool open(bool object) = 0;
  virtual bool member(std::string& name) = 0;
  virtual bool close() = 0;

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool stop() {
    stopped_ = true;
    return false;
  }

 private:
  bool enter();
  bool leave();

  std::size_t depth_ = 0;
  std::string error_;
  bool stopped_ = false;
};

// Parses one JSON value into the builder: no byte-order mark, only space, tab,
// LF and CR around the value. The number forms are those of RFC 8259; a number
// beyond the range of a double is refused (the range limit the RFC allows).
std::expected<void, std::string> run_strict_parse(std::string_view text, StrictSax& builder);

// The same over text that `input` reads piece by piece, so that a builder that
// stops early reads no further. The stream itself refuses a byte-order mark
// and ends at a NUL byte, telling why (parse_store_file).
std::expected<void, std::string> run_strict_parse(std::istream& input, StrictSax& builder);

}  // namespace talvo
