#include "french/figures.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace talvo::french {
namespace {

constexpr std::string_view kGroupSeparator = "\u202F";

struct SizeUnit {
  std::string_view name;
  double size;
};
constexpr std::array<SizeUnit, 3> kSizeUnits{{{"Ko", 1e3}, {"Mo", 1e6}, {"Go", 1e9}}};

}  // namespace

std::string count(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += kGroupSeparator;
    grouped += digits[i];
  }
  return grouped;
}

std::string decimal_comma(double value, int decimals) {
  std::string text = fmt::format("{:.{}f}", std::isfinite(value) ? value : 0.0, decimals);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

std::string counted(std::uint64_t value, std::string_view singular, std::string_view plural) {
  return fmt::format("{} {}", count(value), value >= 2 ? plural : singular);
}

std::string byte_size(std::uint64_t bytes) {
  if (bytes < 1000) return counted(bytes, "octet", "octets");
  const double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The figure as it would be written, rounded to one decimal.
  const auto shown = [&](std::size_t at) {
    return std::round(value / kSizeUnits[at].size * 10) / 10;
  };
  while (unit + 1 < kSizeUnits.size() && shown(unit) >= 1000) ++unit;
  return fmt::format("{} {}", decimal_comma(value / kSizeUnits[unit].size, 1),
                     kSizeUnits[unit].name);
}

}  // namespace talvo::french
