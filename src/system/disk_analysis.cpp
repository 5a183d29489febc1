/*
 * Measures the fragmentation of the file system mounted at / and writes a French report of it,
 * with advice on whether and how to optimise. analyze_system_disk measures first, then looks up
 * the file system type in the mount table, then checks whether that type's defragmenter can be
 * found as a program. fragmentation_report turns these results into text, and advice picks the
 * closing sentence from the share of bytes held in fragmented files. A failure of the measure or
 * of the mount-table read ends the analysis with a prefixed reason.
 */
#include "system/disk_analysis.h"

#include <fmt/format.h>

#include "french/figures.h"
#include "platform/drives/mount_table.h"
#include "platform/run/program_search.h"

namespace talvo {
namespace {

// The share must be strictly above this: exactly 10.0 percent counts as no need to optimise.
constexpr double kOptimiseAbovePercent = 10.0;

// A zero whole gives 0 instead of dividing by zero. For example, 30 of 200 gives 15.0.
double percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

std::string french_percent(double value) {
  return french::decimal_comma(value, 1) + " %";
}

std::string advice(double bytes_share, const DiskOptimiser& optimiser) {
  // Past the threshold there are three cases. When no tool is set and the type has no known
  // defragmenter, nothing is offered. When the type has one but it was not found, the sentence
  // names it as not installed. When a tool is set, an optimisation is recommended with it.
  if (bytes_share <= kOptimiseAbovePercent) return "Le disque n’a pas besoin d’être optimisé.";
  if (optimiser.tool.empty()) {
    const std::string_view known = defragmenter_of(optimiser.file_system);
    if (known.empty()) {
      return fmt::format(
          "Aucun outil ne défragmente ce système de fichiers ({}) : rien à optimiser ici.",
          optimiser.file_system);
    }
    return fmt::format("Une optimisation demanderait {}, qui n’est pas installé.", known);
  }
  return fmt::format("Une optimisation du disque est recommandée : {} peut la faire ({}).",
                     optimiser.tool, optimiser.file_system);
}

// The file system of the last mount at `mount`, the one that is seen there.
std::expected<std::string, std::string> file_system_at(const std::string& mount) {
  const auto table = platform::read_mount_table({});
  if (!table) return std::unexpected(table.error());
  std::string found;
  for (const platform::MountLine& line : *table) {
    // Later lines overwrite earlier ones, so the last matching line decides. When no line matches,
    // found stays empty and the mount is reported as absent.
    if (line.mount_point == mount) found = line.fs_type;
  }
  if (found.empty()) return std::unexpected(fmt::format("aucun montage à {}", mount));
  return found;
}

}  // namespace

// Names are matched exactly and with case kept; for btrfs the tool is the btrfs command itself.
std::string_view defragmenter_of(std::string_view file_system) {
  if (file_system == "ext4") return "e4defrag";
  if (file_system == "btrfs") return "btrfs";
  if (file_system == "xfs") return "xfs_fsr";
  return {};
}

std::string fragmentation_report(const std::string& mount, const platform::Fragmentation& found,
                                 const platform::FragmentBounds& bounds,
                                 const DiskOptimiser& optimiser) {
  const double files_share = percent(found.fragmented_files, found.files);
  const double bytes_share = percent(found.fragmented_bytes, found.bytes);
  std::string read = fmt::format("Fichiers analysés : {}", french::count(found.files));
  // When the measure stopped at its bounds, the line adds the file limit and the count of
  // max_time, followed by " s".
  if (found.bounded) {
    read += fmt::format(" (analyse limitée à {} ou {} s)",
                        french::counted(bounds.max_files, "fichier", "fichiers"),
                        bounds.max_time.count());
  }
  std::string text = fmt::format("Analyse de la fragmentation de {} :\n{}\n", mount, read);
  text += fmt::format("Fichiers fragmentés : {} ({})\n", french_percent(files_share),
                      french::counted(found.fragmented_files, "fichier", "fichiers"));
  text += fmt::format("Octets dans des fichiers fragmentés : {}\n", french_percent(bytes_share));
  // The line for unreadable files appears only when some files were skipped.
  if (found.unreadable > 0)
    text += fmt::format("Fichiers illisibles, ignorés : {}\n", french::count(found.unreadable));
  // The advice goes by the share of bytes, not of files. For example, 40 percent of files but 5
  // percent of bytes still gives no need to optimise.
  return text + advice(bytes_share, optimiser);
}

std::expected<std::string, std::string> analyze_system_disk() {
  // The same default bounds go to both the measure and the report, so the limits printed are the
  // ones applied.
  const platform::FragmentBounds bounds;
  const std::string mount = "/";
  const std::expected<platform::Fragmentation, std::string> found =
      platform::measure_fragmentation(mount, bounds);
  if (!found) return std::unexpected("Analyse impossible : " + found.error());
  const std::expected<std::string, std::string> file_system = file_system_at(mount);
  if (!file_system) return std::unexpected("Analyse impossible : " + file_system.error());
  DiskOptimiser optimiser{.file_system = *file_system, .tool = {}};
  const std::string_view tool = defragmenter_of(*file_system);
  // The tool is set only when the program is found, so advice that names a tool names one that is
  // installed.
  if (!tool.empty() && platform::find_program(tool)) optimiser.tool = tool;
  return fragmentation_report(mount, *found, bounds, optimiser);
}

}  // namespace talvo
