#include "store/strict_sax.h"

namespace talvo {
namespace {

constexpr std::size_t kMaxDepth = 127;

}  // namespace

bool StrictSax::enter() {
  if (depth_ >= kMaxDepth) return fail("recursion limit exceeded");
  ++depth_;
  return true;
}

bool StrictSax::leave() {
  --depth_;
  return close();
}

std::expected<void, std::string> run_strict_parse(std::string_view text, StrictSax& builder) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1");
  // The library ends its input at a NUL byte, which would accept "{}\0junk".
  // No JSON text holds one, not even inside a string.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("NUL byte at offset " + std::to_string(nul));
  }
  const bool parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed && !builder.stopped()) {
    return std::unexpected(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return {};
}

std::expected<void, std::string> run_strict_parse(std::istream& input, StrictSax& builder) {
  const bool parsed = Json::sax_parse(input, &builder, nlohmann::detail::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed && !builder.stopped()) {
    return std::unexpected(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return {};
}

}  // namespace talvo
