/*
 * Stops a listed service or gives it back its former start mode, and keeps services.json in step
 * with it. change_service checks the name, finds the service in the listing and opens a locked
 * StoppedServicesChange, then hands it to stop_service or restore_service. Both of these call
 * make_change. make_change applies the change in this process when it has administrator rights,
 * and otherwise goes through the elevated worker, whose text report is parsed back into an
 * ActionReport. A successful change is written to the history and answered in French; a failed
 * save of the stop list adds a note to the answer.
 */
#include "system/services_change.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "logs/startup_log.h"
#include "platform/base/unicode.h"
#include "platform/proc/administrator.h"
#include "platform/run/elevated_relaunch.h"
#include "platform/system/systemd_units.h"
#include "store/history.h"
#include "system/services_filters.h"
#include "system/services_listing.h"
#include "system/services_store.h"
#include "system/services_worker.h"

namespace talvo {
namespace {

constexpr std::string_view kInvalidName = "Nom de service invalide.";
constexpr std::string_view kNotListed = "Ce service ne peut pas être modifié par TALVO.";
// The base text from which refusal_text and unreadable_result_text build their messages when the
// worker leaves no usable report.
constexpr std::string_view kRefused =
    "Autorisation administrateur refusée : le service n'a pas été modifié.";

// The worker's report; fails when there is none to read (consent refused,
// worker not started or not written, damaged file) or the executable's path is
// unknown.
std::expected<ActionReport, std::string> elevated_service_change(std::string_view name, bool stop,
                                                                 std::string_view start_mode) {
  // The callback builds the worker's argument list from the result path that run_elevated_worker
  // chooses. It captures the parameters by reference, so it is only valid while this function
  // runs.
  std::expected<platform::ElevatedOutcome, std::string> outcome =
      platform::run_elevated_worker(kServiceResultPrefix, [&](const std::string& result_path) {
        return service_worker_arguments(result_path, name, stop, start_mode);
      });
  // A launch failure passes its own reason through unchanged.
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!outcome->result_text) return std::unexpected(platform::refusal_text(kRefused, *outcome));
  std::expected<ActionReport, std::string> report = action_report_from_text(*outcome->result_text);
  // The parse error itself is dropped; the caller sees the text built from kRefused.
  if (!report) return std::unexpected(platform::unreadable_result_text(kRefused));
  return report;
}

// In-process, apply_service_change only yields a report, so only the elevated path can fail
// without one. Both paths carry the outcome in the report's ok flag.
std::expected<ActionReport, std::string> make_change(std::string_view name, bool stop,
                                                     std::string_view start_mode) {
  if (platform::is_admin()) return apply_service_change(name, stop, start_mode);
  return elevated_service_change(name, stop, start_mode);
}

// Said after the outcome of a change when the list of the services the
// program stopped could not follow it; nothing when it could.
std::string unsaved_note(const std::expected<void, std::string>& saved) {
  // An empty note lets callers always append the result, for example restored_message(service) +
  // unsaved_note(updated).
  if (saved) return {};
  return fmt::format(" La liste des services arrêtés par TALVO n’a pas pu être mise à jour : {}",
                     saved.error());
}

std::string stopped_message(const ServiceInfo& service) {
  // A history write that fails is only logged; it never changes the answer given to the user.
  log_if_failed(history_log_action(
      "Service arrêté", fmt::format("{} arrêté et désactivé au démarrage.", service.display)));
  return fmt::format(
      "« {} » est arrêté et ne redémarrera plus avec le système. Vous pouvez le réactiver ici à "
      "tout moment.",
      service.display);
}

std::string restored_message(const ServiceInfo& service) {
  log_if_failed(history_log_action(
      "Service réactivé", fmt::format("{} remis dans son état d'origine.", service.display)));
  return fmt::format("« {} » est réactivé.", service.display);
}

// The former start mode is saved before the stop is tried: a stop that fails
// half-way (start type already Disabled) must not lose it, and a mode that
// cannot be saved stops nothing, as the way back would be lost. It is taken
// back only when nothing can have run.
std::expected<std::string, std::string> stop_service(const ServiceInfo& service,
                                                     StoppedServicesChange& store) {
  // emplace leaves an existing entry alone, so the first saved mode wins. Example: a service first
  // stopped from "Auto" keeps "Auto" even when a later stop sees its mode as "Disabled".
  // first_stop is true only when the entry is new.
  const bool first_stop = store.services().emplace(service.name, service.start_mode).second;
  if (first_stop) {
    if (std::expected<void, std::string> saved = store.save(); !saved) {
      return std::unexpected(fmt::format(
          "« {} » n'a pas pu être modifié : son mode de démarrage n'a pas pu être enregistré : {}",
          service.display, saved.error()));
    }
  }
  const std::expected<ActionReport, std::string> report =
      make_change(service.name, true, service.start_mode);
  if (!report) {
    // The entry predates this call, so it stays, and a later restore still finds the original
    // mode.
    if (!first_stop) return std::unexpected(report.error());
    // The report-less failure path. The entry added above is removed and the file is saved again;
    // if that second save fails, its reason is appended.
    store.services().erase(service.name);
    return std::unexpected(report.error() + unsaved_note(store.save()));
  }
  // A report with ok false keeps the new entry, because the change may have been partly applied.
  if (!report->ok) {
    return std::unexpected(
        fmt::format("« {} » n'a pas pu être modifié : {}", service.display, report->message));
  }
  return stopped_message(service);
}

std::expected<std::string, std::string> restore_service(const ServiceInfo& service,
                                                        StoppedServicesChange& store) {
  const auto saved = store.services().find(service.name);
  // With no saved entry, for example after services.json was lost or reset, the service comes back
  // as "Manual".
  const std::string start_mode = saved != store.services().end() ? saved->second : "Manual";
  const std::expected<ActionReport, std::string> report =
      make_change(service.name, false, start_mode);
  // Failures leave the store untouched, so the restore can simply be tried again.
  if (!report) return std::unexpected(report.error());
  if (!report->ok) {
    return std::unexpected(
        fmt::format("« {} » n'a pas pu être modifié : {}", service.display, report->message));
  }
  // The change stands; a stale entry only offers the restore again.
  store.services().erase(service.name);
  const std::expected<void, std::string> updated = store.save();
  return restored_message(service) + unsaved_note(updated);
}

}  // namespace

// Example: "AUTO" lowers to "auto" and gives "Automatic"; "Boot" and "" both give "Manual".
std::string_view start_mode_label(std::string_view start_mode) {
  const std::string lowered = platform::to_lower_ascii(start_mode);
  if (lowered == "automatic" || lowered == "auto") return "Automatic";
  if (lowered == "disabled") return "Disabled";
  return "Manual";
}

// Example: "\r\n  Access denied\r\nmore" trims to "Access denied\r\nmore". Its first line loses
// the '\r' and gives "Access denied". A text of only white space trims to "", never enters the
// loop and returns "".
std::string first_error_line(std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  std::string_view rest = trimmed;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!platform::is_blank(line)) return std::string(platform::trim_white_space(line));
    // The last line had no newline after it, so there is nothing left to scan.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::string(trimmed);
}

ActionReport apply_service_change(std::string_view name, bool stop, std::string_view start_mode) {
  const std::expected<void, std::string> changed =
      platform::change_service_unit(name, stop, start_mode_label(start_mode));
  if (changed) return ActionReport{.ok = true, .message = {}};
  return ActionReport{.ok = false, .message = first_error_line(changed.error())};
}

// The order must match worker_report's reading by position: path at index 0, then action, name and
// mode.
std::vector<std::string> service_worker_arguments(std::string_view result_path,
                                                  std::string_view name, bool stop,
                                                  std::string_view start_mode) {
  return {"--svc-action", std::string(result_path), stop ? "stop" : "start", std::string(name),
          std::string(start_mode_label(start_mode))};
}

std::expected<std::string, std::string> change_service(std::string_view name, bool stop) {
  // The name is checked before the listing is read. The worker checks it again on its side.
  if (!is_valid_service_name(name)) return std::unexpected(std::string(kInvalidName));
  const std::expected<std::vector<ServiceInfo>, std::string> listed = list_windows_services();
  if (!listed) return std::unexpected(listed.error());
  // The lookup ignores ASCII case; from here on the listed row's own spelling, service.name, is
  // used.
  const std::optional<ServiceInfo> service = find_service(*listed, name);
  if (!service) return std::unexpected(std::string(kNotListed));

  // The lock lives as long as store, so it is held through the whole change, including the wait
  // for the elevated worker.
  StoppedServicesChange store = StoppedServicesChange::begin();
  return stop ? stop_service(*service, store) : restore_service(*service, store);
}

}  // namespace talvo
