#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo::french {

// The number forms of every page and message, the same as the page's own
// (dist/src/format.js) and checked against one table of cases by both:
// figures grouped by three with a narrow no-break space, decimals with a
// comma, halves rounded away from zero, sizes in decimal units up to "To",
// and the singular for any figure below 2.

// 1234567 → "1 234 567" (U+202F between the groups).
std::string count(std::uint64_t value);

// 7.25 with one decimal → "7,3", 12345.5 → "12 345,5": the decimal comma,
// grouped, the exact half away from zero. Decimals are kept to 0–4.
std::string decimal_comma(double value, int decimals);

// A count with the noun that agrees with it, singular below 2:
// "0 élément", "1 élément", "2 éléments".
std::string counted(std::uint64_t value, std::string_view singular, std::string_view plural);

// The unit that shows a figure other than zero: "68 octets", "300,0 Ko",
// "1,0 Mo", "153,0 Go", "2,0 To"; a figure that would read 1000,0 takes the
// next unit.
std::string byte_size(std::uint64_t bytes);

// Whether a size reads as 2 or more once written ("2,0 Ko" but "1,9 Mo"),
// the figure its words agree with.
bool size_reads_plural(std::uint64_t bytes);

// "1,5 Mo libéré", "2,4 Mo libérés", "0 octet libéré".
std::string freed(std::uint64_t bytes);

}  // namespace talvo::french
