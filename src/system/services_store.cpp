/*
 * Keeps in services.json the start mode of each service the program stopped.
 * StoppedServicesChange::begin takes the in-process mutex and the file lock through
 * lock_store_changes, loads the map and records the file's state. save first sets an undecodable
 * file aside, then writes the whole map. load_stopped_services reads without the lock.
 */
#include "system/services_store.h"

#include <mutex>
#include <utility>

#include "store/data_folder.h"
#include "store/record_decoder.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

// With services.lock, held from the load to the save of one change.
std::mutex change_mutex;

Json services_to_json(const StoppedServices& services) {
  Json object = Json::object();
  for (const auto& [name, mode] : services) object[name] = mode;
  return object;
}

// An object of text values; anything else (a key given twice included) fails.
std::expected<StoppedServices, std::string> stopped_services_from_value(const Json& value) {
  // A value that is not an object fails with invalid_type's description, for example for an array.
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
  // A missing or undecodable file yields the empty map given as the fallback.
  return read_store(services_file_path(), stopped_services_from_value, StoppedServices{});
}

std::expected<void, std::string> save_stopped_services(const StoppedServices& services) {
  // The loaded map is overwritten entirely, but begin is still needed for the lock and for setting
  // an undecodable file aside.
  StoppedServicesChange change = StoppedServicesChange::begin();
  change.services() = services;
  return change.save();
}

StoppedServicesChange StoppedServicesChange::begin() {
  const std::filesystem::path path = services_file_path();
  // The lock is taken before the load, so no other change can slip between this change's load and
  // its save.
  StoppedServicesChange change(lock_store_changes(change_mutex, path));
  change.path_ = path;
  LoadedStore<StoppedServices> loaded =
      load_store(path, stopped_services_from_value, StoppedServices{});
  change.services_ = std::move(loaded.value);
  change.state_ = loaded.state;
  return change;
}

std::expected<void, std::string> StoppedServicesChange::save() {
  // The file is set aside only once per change. The state then becomes decoded, so a second save,
  // such as stop_service taking an entry back, does not set aside the file just written.
  if (state_ == StoreFileState::undecodable) keep_store_file_aside(path_);
  state_ = StoreFileState::decoded;
  return save_store(path_, services_to_json(services_));
}

}  // namespace talvo
