#include "platform/xdg/xdg_autostart.h"

#include <array>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Far above any desktop entry.
constexpr std::size_t kAutostartEntryCap = 1u << 20;

bool switched_off(std::string_view text) {
  return desktop_entry_value(text, "Hidden") == "true" ||
         desktop_entry_value(text, "X-GNOME-Autostart-enabled") == "false";
}

bool starts_exe_minimized(std::string_view text, std::string_view exe) {
  const std::optional<std::string> exec = desktop_entry_value(text, "Exec");
  if (!exec) return false;
  const std::optional<std::vector<std::string>> arguments = exec_arguments(*exec);
  return arguments && *arguments == std::vector<std::string>{std::string(exe), "--minimized"};
}

}  // namespace

std::expected<fs::path, std::string> user_autostart_folder() {
  if (const std::optional<fs::path> config = config_folder()) return *config / "autostart";
  return std::unexpected(
      std::string("le dossier personnel est introuvable (HOME n’est pas défini)."));
}

std::string autostart_entry_text(std::string_view exe) {
  const std::array<std::string, 2> command = {std::string(exe), "--minimized"};
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=TALVO Antivirus\n"
      "Comment=TALVO Antivirus - protection au démarrage\n"
      "Exec={}\n"
      "Icon=talvo\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      escape_entry_string(exec_value(command)));
}

std::expected<AutostartState, std::string> read_autostart_entry(const fs::path& folder,
                                                                std::string_view exe) {
  const fs::path entry = folder / kAutostartEntryName;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(entry, error);
  if (status.type() == fs::file_type::not_found) return AutostartState::absent;
  if (error) return std::unexpected(error.message());
  if (status.type() != fs::file_type::regular) return AutostartState::stale;
  std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(entry, {.cap = kAutostartEntryCap, .follow_links = false});
  if (!text) return std::unexpected(std::move(text.error().text));
  if (!*text) return AutostartState::absent;
  if (switched_off(**text)) return AutostartState::absent;
  return starts_exe_minimized(**text, exe) ? AutostartState::current : AutostartState::stale;
}

std::expected<void, std::string> write_autostart_entry(const fs::path& folder,
                                                       std::string_view exe) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  auto written =
      write_file(folder / kAutostartEntryName, autostart_entry_text(exe), {.mode = 0600});
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

std::expected<void, std::string> remove_autostart_entry(const fs::path& folder) {
  return remove_file(folder / kAutostartEntryName);
}

}  // namespace talvo::platform
