/*
 * Turns a package check into a French text report and dispatches the repair kinds. One kind runs
 * the check in a terminal without waiting. The other runs it here with a progress sink and a time
 * limit, then formats the result with package_check_report, whose file lists go through add_files
 * and joined.
 */
#include "system/system_repair.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "french/figures.h"

namespace talvo {
namespace {

constexpr std::size_t kNamedFiles = 10;
// A whole check reads every installed file; on a slow disk that takes minutes.
constexpr std::chrono::minutes kCheckTimeLimit{20};

// Names at most kNamedFiles files, one bulleted line each. For example, 13 files give ten lines
// plus one line counting the 3 others.
void add_files(std::vector<std::string>& lines, const std::vector<std::string>& files) {
  const std::size_t named = std::min(files.size(), kNamedFiles);
  for (std::size_t i = 0; i < named; ++i) lines.push_back("  • " + files[i]);
  if (files.size() > named)
    lines.push_back(
        fmt::format("  … et {}", french::counted(files.size() - named, "autre", "autres")));
}

// Lines are joined by a newline, with none after the last.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

std::string package_check_report(const platform::PackageCheck& check) {
  std::vector<std::string> lines = {fmt::format("Paquets vérifiés : {}", check.packages)};
  if (check.differing.empty()) {
    lines.emplace_back("Aucun fichier ne diffère de son paquet.");
  } else {
    // The count of missing files is added only when above zero, and only under the differing
    // files.
    const std::string missing =
        check.missing > 0
            ? fmt::format(" (dont {})", french::counted(check.missing, "absent", "absents"))
            : std::string();
    lines.push_back(fmt::format("Fichiers qui diffèrent de leur paquet : {}{}",
                                check.differing.size(), missing));
    add_files(lines, check.differing);
  }
  if (!check.unreadable.empty()) {
    lines.push_back(fmt::format("Fichiers illisibles sans droits administrateur : {}",
                                check.unreadable.size()));
    add_files(lines, check.unreadable);
  }
  return joined(lines);
}

std::expected<std::string, std::string> repair_system(
    std::string_view kind, const platform::PackageCheckProgressSink& progress) {
  // The kind is matched exactly, case included, and any other text fails.
  if (kind == "sfc") {
    if (auto opened = platform::open_verification_terminal(); !opened) {
      return std::unexpected("Lancement du terminal impossible : " + opened.error());
    }
    return "Vérification dpkg --verify lancée dans un terminal (plusieurs minutes).";
  }
  if (kind == "dism") {
    // The time limit is handed to the check, so this call blocks while the check runs.
    const std::expected<platform::PackageCheck, std::string> check =
        platform::verify_installed_packages(kCheckTimeLimit, {}, progress);
    if (!check) return std::unexpected("Vérification des paquets impossible : " + check.error());
    return package_check_report(*check);
  }
  return std::unexpected("Type de réparation inconnu.");
}

}  // namespace talvo
