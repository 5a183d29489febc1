/*
 * Splits a PowerShell script into its single-quoted literals and the rest, scanning byte by byte.
 * Any of five quote characters marks a literal's edge, and two of them together inside a literal
 * stand for one. For example, a'b''c'd gives the shape a''d and the text b'c.
 */
#include "script_literals.h"

#include <array>

namespace talvo::test {
namespace {

// The bytes of the quote character at the start of `text`; 0 when none.
std::size_t quote_at(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kQuotes = {"'", "\u2018", "\u2019", "\u201a",
                                                              "\u201b"};
  for (std::string_view quote : kQuotes) {
    if (text.starts_with(quote)) return quote.size();
  }
  return 0;
}

}  // namespace

ScriptLiterals split_literals(std::string_view script) {
  ScriptLiterals split;
  bool inside = false;
  while (!script.empty()) {
    const std::size_t quote = quote_at(script);
    if (quote == 0) {
      (inside ? split.texts.back() : split.shape) += script.front();
      script.remove_prefix(1);
      continue;
    }
    const std::string_view rest = script.substr(quote);
    if (inside && quote_at(rest) != 0) {
      // A pair inside a literal keeps the first quote's bytes and skips both, even when the two
      // are different quote characters.
      split.texts.back().append(script.substr(0, quote));
      script.remove_prefix(quote + quote_at(rest));
      continue;
    }
    split.shape += "'";
    if (!inside) split.texts.emplace_back();
    inside = !inside;
    script.remove_prefix(quote);
  }
  return split;
}

}  // namespace talvo::test
