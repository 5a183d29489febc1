// Changes to a service unit: its unit file enabled or disabled, then the
// manager's start or stop job waited for.

#include "platform/system/systemd_units.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/system/sd_bus_owner.h"
#include "platform/system/systemd_manager_calls.h"

namespace talvo::platform {
namespace systemd {
namespace {

// The whole wait for one start or stop job, counted from when the manager returns the job's path;
// once 120 s have passed, run_job gives up with a timeout text.
constexpr std::chrono::seconds kJobTimeLimit{120};

// Changes the unit file's state; true when the manager changed anything.
std::expected<bool, std::string> set_unit_file(sd_bus* bus, const std::string& name, bool enable) {
  // EnableUnitFiles takes the file list and then two flags, DisableUnitFiles the list and one
  // flag; every flag sent here is false.
  std::expected<MessageOwner, std::string> reply = call_manager(
      bus, enable ? "EnableUnitFiles" : "DisableUnitFiles", [&](sd_bus_message* message) {
        const int r = append_texts(message, {name});
        if (r < 0) return r;
        return enable ? sd_bus_message_append(message, "bb", 0, 0)
                      : sd_bus_message_append(message, "b", 0);
      });
  if (!reply) return std::unexpected(std::move(reply.error()));
  sd_bus_message* message = reply->get();
  int r = 0;
  // Only EnableUnitFiles' reply opens with a boolean before the change list, and it is read just
  // to step past it.
  if (enable) {
    int carries_install_info = 0;
    r = sd_bus_message_read(message, "b", &carries_install_info);
  }
  std::size_t changes = 0;
  if (r >= 0) r = sd_bus_message_enter_container(message, 'a', "(sss)");
  // Each (sss) entry is one change the manager made to the installed files; the read returns 0 at
  // the end of the array, which ends the loop with r still non-negative.
  while (r >= 0) {
    const char *type = nullptr, *file = nullptr, *destination = nullptr;
    r = sd_bus_message_read(message, "(sss)", &type, &file, &destination);
    if (r <= 0) break;
    ++changes;
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r < 0) return std::unexpected(unreadable(r));
  // An empty change list, as when the file already had the asked state, gives false.
  return changes > 0;
}

std::expected<void, std::string> set_unit_file_and_reload(sd_bus* bus, const std::string& name,
                                                          bool enable) {
  const std::expected<bool, std::string> changed = set_unit_file(bus, name, enable);
  if (!changed) return std::unexpected(changed.error());
  // No file changed, so the Reload round trip is skipped.
  if (!*changed) return {};
  const std::expected<MessageOwner, std::string> reloaded = call_manager(bus, "Reload");
  if (!reloaded) return std::unexpected(reloaded.error());
  return {};
}

// The jobs the manager reported as finished, with their results.
struct FinishedJobs {
  std::vector<std::pair<std::string, std::string>> jobs;

  std::optional<std::string> result_of(std::string_view job) const {
    for (const auto& [path, result] : jobs) {
      if (path == job) return result;
    }
    return std::nullopt;
  }
};

// Records every JobRemoved signal, whatever its job, as its path and result, and drops a signal it
// cannot read. Exceptions are caught because the C library calls this, and a record lost that way
// leaves run_job waiting until its time limit.
int on_job_removed(sd_bus_message* signal, void* userdata, sd_bus_error*) noexcept {
  std::uint32_t id = 0;
  const char *job = nullptr, *unit = nullptr, *result = nullptr;
  if (sd_bus_message_read(signal, "uoss", &id, &job, &unit, &result) < 0) return 0;
  try {
    static_cast<FinishedJobs*>(userdata)->jobs.emplace_back(job, result);
  } catch (...) {
  }
  return 0;
}

// Starts or stops the unit and waits until the manager reports the job done.
std::expected<void, std::string> run_job(sd_bus* bus, const char* method, const std::string& name,
                                         std::string_view what) {
  FinishedJobs finished;
  sd_bus_slot* raw_slot = nullptr;
  // The match is added before the start or stop call, so a job that ends before the reply is read
  // still has its signal recorded.
  int r = sd_bus_match_signal(bus, &raw_slot, kManagerName, kManagerPath, kManagerInterface,
                              "JobRemoved", on_job_removed, &finished);
  // Owning the slot removes the match whichever way run_job returns.
  const SlotOwner slot(raw_slot);
  if (r < 0) return std::unexpected(call_failure(BusError(), r));
  const std::expected<MessageOwner, std::string> reply =
      call_manager(bus, method, [&](sd_bus_message* message) {
        return sd_bus_message_append(message, "ss", name.c_str(), "replace");
      });
  if (!reply) return std::unexpected(reply.error());
  const char* job_path = nullptr;
  r = sd_bus_message_read(reply->get(), "o", &job_path);
  if (r < 0) return std::unexpected(unreadable(r));
  const std::string job = job_path;

  const auto deadline = std::chrono::steady_clock::now() + kJobTimeLimit;
  for (;;) {
    // Results are checked before each processing step, so a signal recorded during the call ends
    // the loop at once; any result other than "done" becomes a failure text.
    if (const std::optional<std::string> result = finished.result_of(job)) {
      if (*result == "done") return {};
      return std::unexpected(
          fmt::format("{} de {} a échoué (résultat de systemd : {})", what, name, *result));
    }
    r = sd_bus_process(bus, nullptr);
    if (r < 0) return std::unexpected(call_failure(BusError(), r));
    // Something was processed and more may be queued, so loop back and check the results before
    // waiting.
    if (r > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return std::unexpected(
          fmt::format("{} de {} n'est pas terminé après {} s", what, name, kJobTimeLimit.count()));
    }
    // The wait is bounded by the time left: 30 s into the 120 s limit, sd_bus_wait gets 90,000,000
    // microseconds.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    r = sd_bus_wait(bus, static_cast<std::uint64_t>(micros));
    if (r < 0) return std::unexpected(call_failure(BusError(), r));
  }
}

}  // namespace
}  // namespace systemd

// With stop set, start_type is ignored: the file is disabled, then the stop job runs. "Automatic"
// enables and then starts and waits, "Disabled" only disables and leaves a running unit running,
// and any other start type changes nothing.
std::expected<void, std::string> change_service_unit(std::string_view name, bool stop,
                                                     std::string_view start_type,
                                                     const SystemdBus& where) {
  std::expected<BusOwner, std::string> bus = systemd::open_bus(where);
  if (!bus) return std::unexpected(std::move(bus.error()));
  const std::string unit(name);
  if (stop) {
    if (auto disabled = systemd::set_unit_file_and_reload(bus->get(), unit, false); !disabled) {
      return disabled;
    }
    return systemd::run_job(bus->get(), "StopUnit", unit, "l'arrêt");
  }
  if (start_type == "Automatic") {
    if (auto enabled = systemd::set_unit_file_and_reload(bus->get(), unit, true); !enabled) {
      return enabled;
    }
    return systemd::run_job(bus->get(), "StartUnit", unit, "le démarrage");
  }
  if (start_type == "Disabled") return systemd::set_unit_file_and_reload(bus->get(), unit, false);
  return {};
}

}  // namespace talvo::platform
