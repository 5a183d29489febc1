#include "shell/context_menu.h"

#include <filesystem>
#include <string>

#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/xdg/file_manager_actions.h"
#include "shell/current_exe.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

// The marker holds one path.
constexpr std::size_t kMarkerCap = 64 * 1024;

std::filesystem::path marker_path() {
  return data_folder() / ".shellmenu_exe";
}

// A marker that cannot be read reads as none, one in a refused data folder
// included, and the actions are registered again.
std::string registered_exe() {
  if (refused_store_path(marker_path())) return {};
  const auto text = platform::read_file(marker_path(), {.cap = kMarkerCap, .follow_links = false});
  if (!text) return {};
  return std::string(platform::trim_white_space(*text));
}

}  // namespace

void register_context_menu() {
  // Made for the marker; one that cannot be made fails its write below.
  (void)data_folder();
  const std::string exe = current_exe_string();
  if (registered_exe() == exe || exe.empty()) return;
  const auto folder = platform::user_file_manager_folder();
  if (!folder || !platform::register_file_manager_actions(*folder, exe)) return;
  if (!refused_store_path(marker_path())) {
    // Without it the actions are registered again at the next start: no harm.
    (void)platform::write_file(marker_path(), exe, {.mode = 0600});
  }
}

}  // namespace talvo
