#include "shell/autostart_marker.h"

#include <system_error>

#include "store/data_folder.h"

namespace talvo {

bool autostart_is_off() {
  std::error_code ignored;
  return std::filesystem::exists(data_folder() / ".autostart_off", ignored);
}

}  // namespace talvo
