#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cleaner/cleanable_folder.h"
#include "platform/run/elevated_relaunch.h"
#include "store/worker_records.h"

namespace talvo {

// The prefix of the cleaner worker's result file.
inline constexpr std::string_view kCleanResultPrefix = "talvo-clean-";

// The worker's arguments: the switch, the result path, then where the user's
// folders are (the elevated copy starts with root's environment).
std::vector<std::string> clean_worker_arguments(const std::string& result_path);

// The worker's report when its file held one and either the launch succeeded
// or the report says it ran elevated.
std::optional<CleanReport> accepted_worker_report(const platform::ElevatedOutcome& outcome);

// Why an elevated copy gave no report to take, as a French clause: the
// launch's own failure, its reason for leaving no result, or an unreadable one.
std::string elevation_cause(const std::expected<platform::ElevatedOutcome, std::string>& outcome);

// Cleans the system rows too: in this process when it is an administrator,
// otherwise in an elevated copy of the program; when that copy yields no
// usable report, the user's own folders are cleaned here instead. A report
// made without administrator rights says why in `elevation_failure`. Fails
// as clean_folders does.
std::expected<CleanReport, std::string> clean_deep();

// The `clean_files` work: the deep clean, or the user's folders only.
std::expected<CleanReport, std::string> clean_files_job(bool deep);

// The program's own folders and the exclusions of the user an elevated
// worker acts for (open_owned_data_folders, settings_in_folder), with the
// executable's folder: nothing is made, a link is followed only when root or
// that user owns it, and a folder that is missing, or not that user's, is
// not among them. Where the data folder is there but cannot be reached, or
// its settings cannot be read, the exclusions are unknown, and why is said.
GivenOwnFolders requester_own_folders(std::uint32_t requester);

// The --elevated-clean worker: cleans with the system rows for the user who
// asked (pkexec names them), a user row only when it is that user's folder
// and that user's exclusions are known, leaving that user's data and
// quarantine folders and exclusions alone (requester_own_folders), writes
// the report to `result_path` and answers the exit code of the process
// (run_worker_into_result). A result path that is not in a private result
// folder of the program's kind is refused with code 2, before anything is
// cleaned.
int elevated_clean_worker(const std::string& result_path);

}  // namespace talvo
