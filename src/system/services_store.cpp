#include "system/services_store.h"

#include <utility>

#include "platform/files/file_write.h"
#include "store/data_folder.h"
#include "store/record_decoder.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

std::filesystem::path services_lock_path() {
  return data_folder() / "services.json.lock";
}

void write_services(const std::filesystem::path& path, const StoppedServices& services) {
  Json object = Json::object();
  for (const auto& [name, mode] : services) object[name] = mode;
  (void)platform::write_file(path, to_compact_json(object), {.mode = 0600});
}

// An object of text values; anything else (a key given twice included) fails.
std::expected<StoppedServices, std::string> stopped_services_from_value(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "a map"));
  StoppedServices services;
  for (const auto& [name, mode] : value.items()) {
    std::expected<std::string, std::string> text = read_text(mode);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!services.emplace(name, std::move(*text)).second) {
      return std::unexpected("duplicate field `" + name + "`");
    }
  }
  return services;
}

}  // namespace

std::filesystem::path services_file_path() {
  return data_folder() / "services.json";
}

StoppedServices load_stopped_services() {
  return read_store(services_file_path(), stopped_services_from_value, StoppedServices{});
}

void save_stopped_services(const StoppedServices& services) {
  write_services(services_file_path(), services);
}

StoppedServicesChange StoppedServicesChange::begin() {
  StoppedServicesChange change;
  // Without a usable lock file the change still goes ahead, as an unwritable
  // store does not stop a service change either.
  if (std::expected<platform::FileLock, std::string> lock =
          platform::FileLock::acquire(services_lock_path())) {
    change.lock_.emplace(std::move(*lock));
  }
  change.path_ = services_file_path();
  LoadedStore<StoppedServices> loaded =
      load_store(change.path_, stopped_services_from_value, StoppedServices{});
  change.services_ = std::move(loaded.value);
  change.state_ = loaded.state;
  return change;
}

void StoppedServicesChange::save() {
  if (state_ == StoreFileState::undecodable) keep_store_file_aside(path_);
  state_ = StoreFileState::decoded;
  write_services(path_, services_);
}

}  // namespace talvo
