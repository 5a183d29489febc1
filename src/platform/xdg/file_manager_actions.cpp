#include "platform/xdg/file_manager_actions.h"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/shell_quote.h"
#include "platform/files/file_write.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> put_program(const fs::path& folder, std::string_view name,
                                             const std::string& text) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  // A script that the user's desktop runs.
  auto written = write_file(folder / name, text, {.mode = 0700});
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

}  // namespace

std::expected<fs::path, std::string> user_file_manager_folder() {
  if (const std::optional<fs::path> data = data_home()) return *data;
  return std::unexpected(
      std::string("le dossier personnel est introuvable (HOME n’est pas défini)."));
}

// The first chosen file or folder, as it was chosen; the open folder when
// nothing is. A relative name lies in the open folder, and made absolute it
// can never read as an option.
std::string nautilus_script_text(std::string_view exe) {
  return fmt::format(
      "#!/bin/sh\n"
      "chosen=$PWD\n"
      "if [ $# -gt 0 ]; then\n"
      "  chosen=$1\n"
      "  case $chosen in\n"
      "    /*) ;;\n"
      "    *) chosen=$PWD/$chosen ;;\n"
      "  esac\n"
      "fi\n"
      "exec {} --scan \"$chosen\"\n",
      sh_quote(exe));
}

// KDE reads no Type in a service menu: Application keeps the file a valid
// desktop entry; NoDisplay keeps it out of every application menu.
std::string kde_service_menu_text(std::string_view exe) {
  const std::array<std::string, 2> command = {std::string(exe), "--scan"};
  const std::string exec = exec_value(command, "%f");
  const std::array<EntryGroup, 2> groups = {
      EntryGroup{.name = std::string(kDesktopEntryGroup),
                 .keys = {{"Type", "Application"},
                          {"Name", "Analyser avec TALVO Antivirus"},
                          {"NoDisplay", "true"},
                          {"Icon", "talvo"},
                          {"Exec", exec},
                          {"MimeType", "inode/directory;"},
                          {"Actions", "talvoScan;"},
                          {"X-KDE-Priority", "TopLevel"}}},
      EntryGroup{
          .name = "Desktop Action talvoScan",
          .keys = {{"Name", "Analyser avec TALVO Antivirus"}, {"Icon", "talvo"}, {"Exec", exec}}},
  };
  return desktop_entry_file(groups);
}

std::expected<void, std::string> register_file_manager_actions(const fs::path& folder,
                                                               std::string_view exe) {
  if (auto script = put_program(folder / kNautilusScriptFolder, kNautilusScriptName,
                                nautilus_script_text(exe));
      !script) {
    return script;
  }
  return put_program(folder / kKdeServiceMenuFolder, kKdeServiceMenuName,
                     kde_service_menu_text(exe));
}

}  // namespace talvo::platform
