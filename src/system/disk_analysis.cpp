#include "system/disk_analysis.h"

#include <fmt/format.h>

#include "french/figures.h"

namespace talvo {
namespace {

constexpr double kOptimiseAbovePercent = 10.0;

double percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

std::string french_percent(double value) {
  return french::decimal_comma(value, 1) + " %";
}

}  // namespace

std::string fragmentation_report(const std::string& mount, const platform::Fragmentation& found,
                                 const platform::FragmentBounds& bounds) {
  const double files_share = percent(found.fragmented_files, found.files);
  const double bytes_share = percent(found.fragmented_bytes, found.bytes);
  std::string read = fmt::format("Fichiers analysés : {}", french::count(found.files));
  if (found.bounded) {
    read += fmt::format(" (analyse limitée à {} ou {} s)",
                        french::counted(bounds.max_files, "fichier", "fichiers"),
                        bounds.max_time.count());
  }
  std::string text = fmt::format("Analyse de la fragmentation de {} :\n{}\n", mount, read);
  text += fmt::format("Fichiers fragmentés : {} ({})\n", french_percent(files_share),
                      french::counted(found.fragmented_files, "fichier", "fichiers"));
  text += fmt::format("Octets dans des fichiers fragmentés : {}\n", french_percent(bytes_share));
  if (found.unreadable > 0)
    text += fmt::format("Fichiers illisibles, ignorés : {}\n", french::count(found.unreadable));
  text += bytes_share > kOptimiseAbovePercent ? "Une optimisation du disque est recommandée."
                                              : "Le disque n'a pas besoin d'être optimisé.";
  return text;
}

std::expected<std::string, std::string> analyze_system_disk() {
  const platform::FragmentBounds bounds;
  const std::string mount = "/";
  const std::expected<platform::Fragmentation, std::string> found =
      platform::measure_fragmentation(mount, bounds);
  if (!found) return std::unexpected("Analyse impossible : " + found.error());
  return fragmentation_report(mount, *found, bounds);
}

}  // namespace talvo
