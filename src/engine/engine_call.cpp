#include "engine/engine_call.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/compiled_rules.h"
#include "engine/parallel_scan.h"
#include "engine/rule_scanner.h"
#include "engine/sandbox_folder.h"
#include "engine/scan_engine.h"
#include "engine/scan_skips.h"
#include "engine/scan_threads.h"
#include "platform/file_head.h"
#include "platform/file_identity.h"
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
  EngineCall(std::string_view root, std::uint64_t read_cap, const CallHooks& hooks, YR_RULES* rules)
      : root_(root),
        read_cap_(read_cap),
        hooks_(hooks),
        rules_(rules),
        scanner_(rules),
        exclusions_(current_exclusion_matcher()) {}

  const ExclusionMatcher& exclusions() const { return exclusions_; }

  void scan_file() {
    take(platform::read_file_head(std::filesystem::path(root_), read_cap_, buffer_), root_, {});
  }

  void scan_open_file(platform::Descriptor file, const platform::FoundFile& found) {
    take(platform::read_file_head(std::move(file), read_cap_, buffer_), found.path(),
         found.below_root);
  }

  void scan_folder(const std::vector<platform::FileIdentity>& kept_out) {
    const std::size_t threads = scan_threads();
    if (threads > 1 && scan_folder_in_parallel(kept_out, threads)) return;
    platform::FolderWalk walk(root_, walk_options(kept_out));
    while (const platform::WalkEntry* file = walk.next()) {
      if (should_skip_file(file->path, exclusions_)) continue;
      const bool read = platform::read_file_head(*file, read_cap_, buffer_);
      if (!take(read, file->path, file->below_root)) return;
    }
  }

  ScanSummary& summary() { return summary_; }

 private:
  platform::WalkOptions walk_options(const std::vector<platform::FileIdentity>& kept_out) const {
    platform::WalkOptions options{
        .max_depth = hooks_.max_depth,
        .leave_out =
            [this](const platform::WalkEntry& entry) {
              return walk_filter(entry, exclusions_) ||
                     (hooks_.leave_out && hooks_.leave_out(entry));
            },
        .one_file_system = hooks_.scope.one_file_system,
        .not_entered = hooks_.scope.walked_apart,
        .root_handle = hooks_.root_handle,
    };
    options.not_entered.insert(options.not_entered.end(), kept_out.begin(), kept_out.end());
    return options;
  }

  // The same walk, files and steps as the loop above, with the reading and
  // matching spread over worker threads; the outcomes are taken in walk order.
  bool scan_folder_in_parallel(const std::vector<platform::FileIdentity>& kept_out,
                               std::size_t threads) {
    ParallelScan scan{
        .workers = threads,
        .read_cap = read_cap_,
        .rules = rules_,
        .walk = [&](const HandOut& hand_out) { walk_and_open(walk_options(kept_out), hand_out); },
        .commit = [this](ReadOutcome& outcome) { return commit(outcome); },
    };
    return run_parallel_scan(scan);
  }

  void walk_and_open(platform::WalkOptions options, const HandOut& hand_out) const {
    platform::FolderWalk walk(root_, std::move(options));
    while (const platform::WalkEntry* file = walk.next()) {
      if (should_skip_file(file->path, exclusions_)) continue;
      platform::Descriptor opened = platform::open_walked_file(*file);
      if (!opened.valid()) continue;
      WalkedFile walked{.place = 0,
                        .path = std::string(file->path),
                        .below_root_at = file->path.size() - file->below_root.size(),
                        .file = std::move(opened)};
      if (!hand_out(std::move(walked))) return;
    }
  }

  // The steps of take, for a file read and matched ahead.
  bool commit(ReadOutcome& outcome) {
    if (!outcome.read) return true;
    summary_.files_scanned += 1;
    summary_.bytes_scanned += outcome.bytes;
    if (hooks_.after_read && hooks_.after_read(outcome.path, summary_)) return false;
    if (outcome.memory_ran_out) throw std::bad_alloc();
    if (!outcome.detections || outcome.detections->empty()) return true;
    const std::string_view path = outcome.path;
    record(path, path.substr(outcome.below_root_at), outcome.identity,
           std::move(*outcome.detections));
    return true;
  }

  // False when the call ends here. A file that could not be read is passed
  // over without a trace.
  bool take(bool read, std::string_view path, std::string_view below_root) {
    if (!read) return true;
    const std::span<const unsigned char> bytes = buffer_.bytes();
    summary_.files_scanned += 1;
    summary_.bytes_scanned += bytes.size();
    if (hooks_.after_read && hooks_.after_read(path, summary_)) return false;
    match(path, below_root, bytes);
    return true;
  }

  void match(std::string_view path, std::string_view below_root,
             std::span<const unsigned char> bytes) {
    const std::optional<MatchedRules> matches = scanner_.match(bytes);
    if (!matches || matches->rules.empty()) return;
    record(path, below_root, buffer_.identity(), collect_detections(*matches));
  }

  void record(std::string_view path, std::string_view below_root, platform::FileIdentity read,
              std::vector<Detection> detections) {
    summary_.results.push_back(FileResult{
        .path = platform::replace_invalid_utf8(path),
        .infected = true,
        .detections = std::move(detections),
        .found = {root_, std::string(below_root), read.device, read.inode},
    });
    summary_.threats_found += 1;
  }

  std::string root_;
  std::uint64_t read_cap_;
  const CallHooks& hooks_;
  YR_RULES* rules_;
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

// The sandbox work folder, made first so that an analysis that starts during
// the walk finds it already kept out.
std::vector<platform::FileIdentity> sandbox_kept_out() {
  if (std::optional<platform::FileIdentity> sandbox = platform::identity_of(sandbox_folder())) {
    return {*sandbox};
  }
  return {};
}

// Reads the root's files. Memory running out ends the reading there: what was
// found so far is still answered, so that it can be quarantined.
void read_root(EngineCall& call, std::string_view path, bool folder, const CallHooks& hooks) {
  const std::vector<platform::FileIdentity> kept_out = sandbox_kept_out();
  const bool within_sandbox = platform::lies_within(std::filesystem::path(path), kept_out);
  try {
    if (folder && !within_sandbox) call.scan_folder(kept_out);
    if (!folder && !(within_sandbox && hooks.refuses_sandbox_files)) call.scan_file();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

ScanSummary run_engine_call(std::string_view path, std::uint64_t read_cap, const CallHooks& hooks) {
  const Instant start = hooks.now();
  YR_RULES* const rules = compiled_rules();
  if (rules == nullptr) return failed(std::string(kRulesUnavailable), start, hooks);
  EngineCall call(path, read_cap, hooks, rules);

  const std::string text = platform::replace_invalid_utf8(path);
  if (call.exclusions().excludes(path)) {
    return failed(text + std::string(kExcludedSuffix), start, hooks);
  }
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(std::filesystem::path(path), error);
  // A folder held open is walked from its handle, wherever its path leads now.
  const bool folder = hooks.root_handle >= 0 || (!error && std::filesystem::is_directory(status));
  if (!folder && !(!error && std::filesystem::is_regular_file(status))) {
    return failed(std::string(kMissingPrefix) + text, start, hooks);
  }
  read_root(call, path, folder, hooks);
  return timed(std::move(call.summary()), start, hooks);
}

ScanSummary run_engine_call(platform::Descriptor file, const platform::FoundFile& found,
                            std::uint64_t read_cap, const CallHooks& hooks) {
  const Instant start = hooks.now();
  YR_RULES* const rules = compiled_rules();
  if (rules == nullptr) return failed(std::string(kRulesUnavailable), start, hooks);
  EngineCall call(found.root, read_cap, hooks, rules);
  const std::string path = found.path();
  if (call.exclusions().excludes(path)) {
    return failed(platform::replace_invalid_utf8(path) + std::string(kExcludedSuffix), start,
                  hooks);
  }
  try {
    call.scan_open_file(std::move(file), found);
  } catch (const std::bad_alloc&) {
  }
  return timed(std::move(call.summary()), start, hooks);
}

}  // namespace talvo
