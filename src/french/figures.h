#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo::french {

// The number forms of every page and message, the same as the page's own
// (dist/src/format.js): counts grouped by three with a narrow no-break
// space, decimals with a comma, sizes in decimal units.

// 1234567 → "1 234 567" (U+202F between the groups).
std::string count(std::uint64_t value);

// 7.25 with one decimal → "7,3"; the decimal comma.
std::string decimal_comma(double value, int decimals);

// A count with the noun that agrees with it, singular up to 1:
// "0 élément", "1 élément", "2 éléments".
std::string counted(std::uint64_t value, std::string_view singular, std::string_view plural);

// The unit that shows a figure other than zero: "68 octets", "300,0 Ko",
// "1,0 Mo", "153,0 Go"; a figure that would read 1000,0 takes the next unit.
std::string byte_size(std::uint64_t bytes);

}  // namespace talvo::french
