/*
 * Names the two autostart markers in the data folder and reports the off marker, never reading
 * when the store refuses the folder.
 */
#include "shell/autostart_marker.h"

#include <system_error>

#include "store/data_folder.h"

namespace talvo {

bool markers_refused() {
  return refused_store_path(autostart_init_marker()).has_value();
}

std::filesystem::path autostart_off_marker() {
  return data_folder() / ".autostart_off";
}

std::filesystem::path autostart_init_marker() {
  return data_folder() / ".autostart_init";
}

bool autostart_is_off() {
  if (markers_refused()) return false;
  std::error_code ignored;
  // A failed check reads as no marker.
  return std::filesystem::exists(autostart_off_marker(), ignored);
}

}  // namespace talvo
