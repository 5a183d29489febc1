#include "drives/hidden_files.h"

#include <fmt/format.h>

#include "drives/drive_name.h"
#include "drives/usb_drives.h"
#include "platform/process_runner.h"
#include "platform/unicode.h"
#include "store/history.h"

namespace talvo {
namespace {

// The pattern of every entry of the drive, in the separator of its form.
std::string every_entry(std::string_view mount) {
  const std::string root = short_mount(mount);
  if (root == "/") return "/*.*";
  return root + (root.starts_with('/') ? "/*.*" : "\\*.*");
}

std::string run_failure(const platform::ProcessOutput& output) {
  for (const std::string& text : {output.standard_error, output.standard_output}) {
    const std::string_view trimmed = platform::trim_white_space(text);
    if (!trimmed.empty()) return std::string(trimmed.substr(0, trimmed.find('\n')));
  }
  return fmt::format("attrib a échoué (code {})", output.exit_code);
}

}  // namespace

std::expected<std::string, std::string> restore_usb_attributes(std::string_view mount) {
  if (!find_listed_drive(mount)) {
    return std::unexpected(fmt::format(
        "Restauration refusée : {} n'est ni une clé USB ni une carte mémoire branchée.", mount));
  }
  const auto run = platform::run_process("attrib", {"-H", "-S", "/S", "/D", every_entry(mount)});
  if (!run) {
    return std::unexpected(
        fmt::format("Restauration impossible : {}", platform::trim_white_space(run.error())));
  }
  if (run->exit_code != 0) {
    return std::unexpected(fmt::format("Restauration impossible : {}", run_failure(*run)));
  }
  return "Contenu restauré : les fichiers cachés/système ont été rendus visibles.";
}

std::expected<std::string, std::string> usb_restore_job(const std::string& mount) {
  std::expected<std::string, std::string> restored = restore_usb_attributes(mount);
  if (restored) {
    history_log_action("Contenu USB restauré",
                       fmt::format("Attributs cachés/système retirés sur {}.", mount));
  }
  return restored;
}

}  // namespace talvo
