#include "engine/engine_call.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/compiled_rules.h"
#include "engine/rule_scanner.h"
#include "engine/scan_engine.h"
#include "engine/scan_skips.h"
#include "platform/file_head.h"
#include "platform/folder_walk.h"
#include "platform/unicode.h"
#include "store/exclusion_matcher.h"

namespace talvo {
namespace {

constexpr std::string_view kExcludedSuffix =
    " fait partie de vos exclusions (Paramètres → Exclusions) : il n'a pas été analysé.";
constexpr std::string_view kMissingPrefix = "Chemin introuvable: ";

// One call's scanner, read buffer, exclusions and counts.
class EngineCall {
 public:
  EngineCall(std::uint64_t read_cap, const CallHooks& hooks, YR_RULES* rules)
      : read_cap_(read_cap),
        hooks_(hooks),
        scanner_(rules),
        exclusions_(current_exclusion_matcher()) {}

  const ExclusionMatcher& exclusions() const { return exclusions_; }

  void scan_file(std::string_view path) {
    take(platform::read_file_head(std::filesystem::path(path), read_cap_, buffer_), path);
  }

  void scan_folder(std::string_view root) {
    platform::WalkOptions options;
    options.max_depth = hooks_.max_depth;
    options.leave_out = [this](const platform::WalkEntry& entry) {
      return walk_filter(entry, exclusions_);
    };
    platform::FolderWalk walk(std::string(root), std::move(options));
    while (const platform::WalkEntry* file = walk.next()) {
      if (should_skip_file(file->path, exclusions_)) continue;
      if (!take(platform::read_file_head(*file, read_cap_, buffer_), file->path)) return;
    }
  }

  ScanSummary& summary() { return summary_; }

 private:
  // False when the call ends here. A file that could not be read is passed
  // over without a trace.
  bool take(bool read, std::string_view path) {
    if (!read) return true;
    const std::span<const unsigned char> bytes = buffer_.bytes();
    summary_.files_scanned += 1;
    summary_.bytes_scanned += bytes.size();
    if (hooks_.after_read && hooks_.after_read(path, summary_)) return false;
    match(path, bytes);
    return true;
  }

  void match(std::string_view path, std::span<const unsigned char> bytes) {
    const std::optional<MatchedRules> matches = scanner_.match(bytes);
    if (!matches || matches->rules.empty()) return;
    summary_.results.push_back(
        FileResult{platform::replace_invalid_utf8(path), true, collect_detections(*matches)});
    summary_.threats_found += 1;
  }

  std::uint64_t read_cap_;
  const CallHooks& hooks_;
  RuleScanner scanner_;
  ExclusionMatcher exclusions_;
  platform::ReadBuffer buffer_;
  ScanSummary summary_;
};

ScanSummary timed(ScanSummary summary, Instant start, const CallHooks& hooks) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(hooks.now() - start);
  summary.duration_ms = elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;
  return summary;
}

ScanSummary failed(std::string error, Instant start, const CallHooks& hooks) {
  ScanSummary summary;
  summary.error = std::move(error);
  return timed(std::move(summary), start, hooks);
}

}  // namespace

ScanSummary run_engine_call(std::string_view path, std::uint64_t read_cap, const CallHooks& hooks) {
  const Instant start = hooks.now();
  YR_RULES* const rules = compiled_rules();
  if (rules == nullptr) return failed(std::string(kRulesUnavailable), start, hooks);
  EngineCall call(read_cap, hooks, rules);

  const std::string text = platform::replace_invalid_utf8(path);
  if (call.exclusions().excludes(path)) {
    return failed(text + std::string(kExcludedSuffix), start, hooks);
  }
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(std::filesystem::path(path), error);
  if (!error && std::filesystem::is_directory(status)) {
    call.scan_folder(path);
  } else if (!error && std::filesystem::is_regular_file(status)) {
    call.scan_file(path);
  } else {
    return failed(std::string(kMissingPrefix) + text, start, hooks);
  }
  return timed(std::move(call.summary()), start, hooks);
}

}  // namespace talvo
