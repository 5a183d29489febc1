/*
 * Runs the clean that also covers the system rows: in this process when it is an administrator, or
 * else through an elevated copy of the program whose report comes back as text. When no usable
 * report comes back, the user's own folders are cleaned here instead. clean_worker_arguments and
 * accepted_worker_report are the two ends of that exchange: the first is handed to
 * run_elevated_worker, and the second filters what it returns. elevated_clean_worker is the other
 * side. It builds the requester's scope from folders and exclusions opened for that user, cleans,
 * and hands the report as JSON to run_worker_into_result.
 */
#include "cleaner/deep_clean.h"

#include "cleaner/folder_cleaning.h"
#include "platform/files/folder_opener.h"
#include "platform/proc/administrator.h"
#include "platform/proc/executable_path.h"
#include "platform/run/user_environment.h"
#include "platform/run/worker_result_folder.h"
#include "store/data_folder.h"
#include "store/settings.h"

namespace talvo {

std::vector<std::string> clean_worker_arguments(const std::string& result_path) {
  std::vector<std::string> arguments{"--elevated-clean", result_path};
  for (std::string& variable : platform::user_folder_arguments()) {
    arguments.push_back(std::move(variable));
  }
  return arguments;
}

std::optional<CleanReport> accepted_worker_report(const platform::ElevatedOutcome& outcome) {
  if (!outcome.result_text) return std::nullopt;
  std::expected<CleanReport, std::string> report = clean_report_from_text(*outcome.result_text);
  // A report that parses is kept when the launch succeeded, or even after a failed launch when the
  // report says it ran elevated; any other case gives nothing.
  if (!report || !(outcome.launch_succeeded || report->elevated)) return std::nullopt;
  return std::move(*report);
}

std::string elevation_cause(const std::expected<platform::ElevatedOutcome, std::string>& outcome) {
  if (!outcome) return outcome.error();
  // clean_deep calls this only when no report was taken, so result text that is present here is
  // text that did not parse or was refused.
  if (outcome->result_text) {
    return "le résultat du programme lancé avec les droits administrateur est illisible";
  }
  if (outcome->failure_reason.empty()) {
    return "le programme lancé avec les droits administrateur n’a laissé aucun résultat";
  }
  return outcome->failure_reason;
}

std::expected<CleanReport, std::string> clean_deep() {
  if (platform::is_admin()) return clean_folders(true);
  const auto outcome = platform::run_elevated_worker(kCleanResultPrefix, clean_worker_arguments);
  if (outcome) {
    if (std::optional<CleanReport> report = accepted_worker_report(*outcome)) {
      // An accepted report that is not elevated can only come from a successful launch, so the
      // copy ran without root rights; its report is still used, with that reason attached.
      if (!report->elevated) {
        report->elevation_failure =
            "le programme lancé par pkexec n’a pas reçu les droits administrateur";
      }
      return *report;
    }
  }
  // The fallback cleans the user rows only, in this process; its failure is returned as is, with
  // no elevation cause.
  std::expected<CleanReport, std::string> report = clean_folders(false);
  if (report) report->elevation_failure = elevation_cause(outcome);
  return report;
}

std::expected<CleanReport, std::string> clean_files_job(bool deep) {
  return deep ? clean_deep() : clean_folders(false);
}

GivenOwnFolders requester_own_folders(std::uint32_t requester) {
  OwnedDataFolders found = open_owned_data_folders(requester);
  GivenOwnFolders own;
  // The reason from opening is kept unless a settings read below fails, which replaces it.
  own.exclusions_unknown = std::move(found.unreachable);
  if (found.data) {
    const std::expected<Settings, std::string> settings = settings_in_folder(found.data->get());
    if (settings) {
      own.exclusions = ExclusionMatcher(settings->exclusions);
    } else {
      own.exclusions_unknown = settings.error();
    }
    // The data folder is moved into the list only after its settings have been read through it.
    own.folders.push_back(std::move(*found.data));
  }
  if (found.quarantine) own.folders.push_back(std::move(*found.quarantine));
  // The program's own folder is no path of the user's.
  if (const auto executable = platform::executable_path()) {
    if (auto folder =
            platform::open_folder(platform::kWorkingFolder, executable->parent_path().native())) {
      own.folders.push_back(std::move(*folder));
    }
  }
  return own;
}

int elevated_clean_worker(const std::string& result_path) {
  return platform::run_worker_into_result(
      result_path, kCleanResultPrefix, []() -> std::expected<std::string, std::string> {
        CleanScope scope = requester_clean_scope();
        // Passing the given folders keeps the worker away from the process-wide data folder and
        // settings, which under pkexec would be root's.
        scope.given = requester_own_folders(scope.user);
        const std::expected<CleanReport, std::string> report = clean_folders(true, scope);
        if (!report) return std::unexpected(report.error());
        return clean_report_to_json(*report);
      });
}

}  // namespace talvo
