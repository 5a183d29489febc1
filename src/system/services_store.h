#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/files/file_lock.h"
#include "store/json_form.h"
#include "store/store_file.h"

namespace talvo {

// Service key name, as Windows spells it, to the start mode it had before the
// program first stopped it.
using StoppedServices = std::map<std::string, std::string>;

// "services.json" in the data folder.
std::filesystem::path services_file_path();

// The saved-stop map; a missing or unreadable file reads as empty.
StoppedServices load_stopped_services();

// Writes the map as one compact JSON object, atomically; failures are ignored.
void save_stopped_services(const StoppedServices& services);

// One load-change-save cycle of services.json, locked against every other
// cycle of this or another process for as long as the value lives. A file
// that cannot be decoded is kept aside before the first save replaces it.
class StoppedServicesChange {
 public:
  static StoppedServicesChange begin();

  StoppedServices& services() { return services_; }
  void save();

 private:
  StoppedServicesChange() = default;

  std::optional<platform::FileLock> lock_;  // none when the lock file is unusable
  std::filesystem::path path_;
  StoppedServices services_;
  StoreFileState state_ = StoreFileState::missing;
};

}  // namespace talvo
