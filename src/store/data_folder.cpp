#include "store/data_folder.h"

#include "platform/folders.h"

namespace talvo {
namespace {

std::filesystem::path data_folder_path() {
  return platform::local_app_data().value_or(".") / "TALVO";
}

// Private to the user: the stores tell what was scanned and quarantined.
std::filesystem::path created(std::filesystem::path folder) {
  (void)platform::create_private_folder(folder);
  return folder;
}

}  // namespace

std::filesystem::path data_folder() {
  return created(data_folder_path());
}

std::filesystem::path settings_path() {
  return data_folder() / "settings.json";
}
std::filesystem::path stats_path() {
  return data_folder() / "stats.json";
}
std::filesystem::path history_path() {
  return data_folder() / "history.json";
}
std::filesystem::path quarantine_dir() {
  return created(data_folder() / "quarantine");
}

}  // namespace talvo
