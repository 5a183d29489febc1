#include "cleaner/deep_clean.h"

#include "cleaner/folder_cleaning.h"
#include "platform/proc/administrator.h"
#include "platform/run/user_environment.h"
#include "platform/run/worker_result_folder.h"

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
  if (!report || !(outcome.launch_succeeded || report->elevated)) return std::nullopt;
  return std::move(*report);
}

CleanReport clean_deep() {
  if (platform::is_admin()) return clean_folders(true);
  const auto outcome = platform::run_elevated_worker(kCleanResultPrefix, clean_worker_arguments);
  if (outcome) {
    if (std::optional<CleanReport> report = accepted_worker_report(*outcome)) return *report;
  }
  return clean_folders(false);
}

CleanReport clean_files_job(bool deep) {
  return deep ? clean_deep() : clean_folders(false);
}

int elevated_clean_worker(const std::string& result_path) {
  return platform::run_worker_into_result(result_path, kCleanResultPrefix, [] {
    return clean_report_to_json(clean_folders(true, requester_clean_scope()));
  });
}

}  // namespace talvo
