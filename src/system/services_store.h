#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>

#include "store/json_form.h"
#include "store/store_file.h"
#include "store/store_lock.h"

namespace talvo {

// Service key name, as Windows spells it, to the start mode it had before the
// program first stopped it.
using StoppedServices = std::map<std::string, std::string>;

// "services.json" in the data folder.
std::filesystem::path services_file_path();

// The saved-stop map; a missing or unreadable file reads as empty.
StoppedServices load_stopped_services();

// Replaces the map in one change (StoppedServicesChange); the reason when it
// could not be saved.
std::expected<void, std::string> save_stopped_services(const StoppedServices& services);

// One load-change-save cycle of services.json, locked against every other
// cycle of this or another process for as long as the value lives. Saved as
// every store is (save_store); a file that cannot be decoded is kept aside
// before the first save replaces it.
class StoppedServicesChange {
 public:
  static StoppedServicesChange begin();

  StoppedServices& services() { return services_; }
  // The reason when the map could not be saved.
  std::expected<void, std::string> save();

 private:
  explicit StoppedServicesChange(StoreChangeLock lock) : lock_(std::move(lock)) {}

  StoreChangeLock lock_;
  std::filesystem::path path_;
  StoppedServices services_;
  StoreFileState state_ = StoreFileState::missing;
};

}  // namespace talvo
