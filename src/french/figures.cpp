/*
 * Writes numbers, counts and byte sizes in French form. Digits are grouped by three with a narrow
 * no-break space, and the decimal comma comes from rounding to a whole number of scaled units.
 * byte_size picks its unit through shown_size, which moves to the next decimal unit while the
 * rounded figure would reach 1000,0. size_reads_plural uses the same figure, so agreement follows
 * the text shown.
 */
#include "french/figures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace talvo::french {
namespace {

// U+202F, written into the string as its three UTF-8 bytes.
constexpr std::string_view kGroupSeparator = "\u202F";

struct SizeUnit {
  std::string_view name;
  std::uint64_t size;
};
constexpr std::array<SizeUnit, 4> kSizeUnits{
    {{"Ko", 1'000}, {"Mo", 1'000'000}, {"Go", 1'000'000'000}, {"To", 1'000'000'000'000}}};

std::string grouped(std::string_view digits) {
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose remaining count is a multiple of three: "1234567"
    // gets one before the 2 and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += kGroupSeparator;
    text += digits[i];
  }
  return text;
}

// Tenths of a unit, the half away from zero, in exact integers.
std::uint64_t tenths(std::uint64_t bytes, std::uint64_t unit) {
  // For 1550 bytes in Ko: 1 * 10 + (550 * 10 + 500) / 1000 = 10 + 6 = 16, which shows "1,6 Ko".
  // Splitting off the remainder keeps bytes * 10 from overflowing.
  return bytes / unit * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
}

struct ShownSize {
  std::uint64_t tenths;
  std::size_t unit;
};

ShownSize shown_size(std::uint64_t bytes) {
  std::size_t unit = 0;
  while (unit + 1 < kSizeUnits.size() && tenths(bytes, kSizeUnits[unit].size) >= 10'000) ++unit;
  return {tenths(bytes, kSizeUnits[unit].size), unit};
}

}  // namespace

std::string count(std::uint64_t value) {
  return grouped(std::to_string(value));
}

std::string decimal_comma(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 4);
  // A double times 10^4 or less fits a long double's mantissa exactly, so the
  // half seen here is the true one, as the page's toFixed sees it.
  constexpr std::array<long double, 5> kScales{1, 10, 100, 1'000, 10'000};
  const long double scaled =
      std::roundl(static_cast<long double>(std::isfinite(value) ? value : 0.0) *
                  kScales[static_cast<std::size_t>(decimals)]);
  // After roundl the value is whole, so "{:.0f}" prints only digits. The sign is added separately.
  std::string digits = fmt::format("{:.0f}", std::fabs(scaled));
  // Pads so at least one whole digit remains: 5 with 2 decimals becomes "005", which shows "0,05".
  if (digits.size() <= static_cast<std::size_t>(decimals)) {
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  }
  const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
  // A value that rounds to negative zero gets no minus: -0.004 with 2 decimals shows "0,00".
  std::string text = scaled < 0 ? "-" : "";
  text += grouped(std::string_view(digits).substr(0, whole));
  if (decimals > 0) text += "," + digits.substr(whole);
  return text;
}

std::string counted(std::uint64_t value, std::string_view singular, std::string_view plural) {
  // Both 0 and 1 take the singular.
  return fmt::format("{} {}", count(value), value >= 2 ? plural : singular);
}

std::string byte_size(std::uint64_t bytes) {
  if (bytes < 1000) return counted(bytes, "octet", "octets");
  const ShownSize shown = shown_size(bytes);
  return fmt::format("{},{} {}", count(shown.tenths / 10), shown.tenths % 10,
                     kSizeUnits[shown.unit].name);
}

bool size_reads_plural(std::uint64_t bytes) {
  // Below 1000 the byte count decides. Above, the shown figure decides: it must read 2,0 or more.
  return bytes < 1000 ? bytes >= 2 : shown_size(bytes).tenths >= 20;
}

std::string freed(std::uint64_t bytes) {
  return fmt::format("{} {}", byte_size(bytes), size_reads_plural(bytes) ? "libérés" : "libéré");
}

}  // namespace talvo::french
