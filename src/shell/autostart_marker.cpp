#include "shell/autostart_marker.h"

#include <system_error>

#include "store/data_folder.h"

namespace talvo {

std::filesystem::path autostart_off_marker() {
  return data_folder() / ".autostart_off";
}

std::filesystem::path autostart_init_marker() {
  return data_folder() / ".autostart_init";
}

bool autostart_is_off() {
  std::error_code ignored;
  return std::filesystem::exists(autostart_off_marker(), ignored);
}

}  // namespace talvo
