#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_form.h"

namespace talvo {

// Records that cross a process or network boundary as JSON text: the result
// files of the elevated workers, the update service's answer and the rows the
// services query prints. Fields are in the order the program writes them.

// Outcome of one service change made by the service worker.
struct ActionReport {
  bool ok = false;
  std::string message;  // empty when ok; the reason otherwise

  bool operator==(const ActionReport&) const = default;
};

// Outcome of a write-protection change on one removable drive.
struct ProtectItem {
  std::string mount;
  std::string name;  // read as "" when missing
  bool ok = false;
  bool protected_state = false;  // key "protected"
  bool pending = false;
  bool whole_disk = false;  // read as false when missing
  std::string message;

  bool operator==(const ProtectItem&) const = default;
};

// Outcome of one run of the cleaner.
struct CleanReport {
  std::uint64_t files_deleted = 0;
  std::uint64_t dirs_deleted = 0;
  std::uint64_t bytes_freed = 0;
  std::uint64_t locked = 0;
  std::uint64_t scheduled_reboot = 0;
  bool elevated = false;
  std::vector<std::string> folders;
  // What stayed (`locked`), by reason; they add up to it.
  std::uint64_t locked_open = 0;        // open or mapped by a process
  std::uint64_t locked_recent = 0;      // a time within the last 24 hours
  std::uint64_t locked_other_user = 0;  // another user's
  std::uint64_t locked_unknown = 0;     // touched since a program that cannot be read started
  std::uint64_t locked_folders = 0;     // empty folders that stay
  std::uint64_t locked_refused = 0;     // the system refused the deletion
  // Folders that could not be read (refused, changed meanwhile, too deep):
  // each stays with whatever it holds, unseen.
  std::uint64_t locked_unreadable_folders = 0;
  // The user's programs whose open files could not be read.
  std::uint64_t unreadable_programs = 0;
  // Why a deep clean ran without administrator rights, as a French clause;
  // empty when it had them or was not asked for.
  std::string elevation_failure{};
  // Why the elevated worker cleaned none of the user's own folders (their
  // exclusions could not be read), as a French clause; empty when it did.
  std::string user_folders_refusal{};

  bool operator==(const CleanReport&) const = default;
};

// The update service's answer.
struct BackendUpdate {
  std::string latest_version;
  bool current_is_outdated = false;
  std::string release_notes;  // read as "" when missing
  bool mandatory = false;     // read as false when missing

  bool operator==(const BackendUpdate&) const = default;
};

// One service as the services query prints it.
struct Raw {
  std::string name;  // key "Name"
  std::optional<std::string> display_name;
  std::optional<std::string> state;
  std::optional<std::string> start_mode;
  std::optional<std::uint32_t> process_id;  // 0 for a service that does not run
  std::optional<std::string> path_name;
  std::optional<std::string> description;
  std::optional<std::uint64_t> mem;  // working set in bytes

  bool operator==(const Raw&) const = default;
};

Json protect_item_to_value(const ProtectItem& item);
Json clean_report_to_value(const CleanReport& report);

// The compact text of a whole result file.
std::string action_report_to_json(const ActionReport& report);
std::string protect_items_to_json(const std::vector<ProtectItem>& items);
std::string clean_report_to_json(const CleanReport& report);

// Decoding: one JSON value with only space, tab, LF and CR around it; a failure
// carries the reader's description, which no caller shows.
std::expected<ActionReport, std::string> action_report_from_text(std::string_view text);
std::expected<std::vector<ProtectItem>, std::string> protect_items_from_text(std::string_view text);
std::expected<CleanReport, std::string> clean_report_from_text(std::string_view text);
std::expected<BackendUpdate, std::string> backend_update_from_bytes(std::string_view body);
// The query's standard output; Unicode white space around it is cut off first.
std::expected<std::vector<Raw>, std::string> raw_services_from_output(std::string_view output);

}  // namespace talvo
