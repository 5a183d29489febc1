/*
 * Runs one scan call over a file or a folder and answers with a timed ScanSummary. Each call takes
 * the compiled rules, checks the exclusions and the kind of path, then reads each file's head up
 * to read_cap and matches it; a file that matches nothing itself has its members scanned.
 * EngineCall holds the call's state: scanner, read buffer, member room, summary, and the tally of
 * skipped folders and unopened files. Folders are walked on one thread, or, when scan_threads
 * gives more than one, by a parallel scan whose commits repeat take's counting. Running out of
 * memory ends the reading but keeps what was recorded.
 */
#include "engine/engine_call.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/compiled_rules.h"
#include "engine/member_scan.h"
#include "engine/parallel_scan.h"
#include "engine/rule_scanner.h"
#include "engine/sandbox_folder.h"
#include "engine/scan_engine.h"
#include "engine/scan_priority.h"
#include "engine/scan_skips.h"
#include "engine/scan_threads.h"
#include "platform/base/unicode.h"
#include "platform/files/file_head.h"
#include "platform/files/file_identity.h"
#include "platform/walk/folder_walk.h"
#include "store/exclusion_matcher.h"

namespace talvo {
namespace {

constexpr std::string_view kExcludedSuffix =
    " fait partie de vos exclusions (Paramètres → Exclusions) : il n'a pas été analysé.";

// One call's scanner, read buffer, exclusions and counts.
class EngineCall {
 public:
  // The exclusions and the container scope are read once here, so settings changed during the call
  // do not affect it.
  EngineCall(std::string_view root, std::uint64_t read_cap, const CallHooks& hooks, RuleSet rules)
      : root_(root),
        read_cap_(read_cap),
        hooks_(hooks),
        rules_(rules),
        scanner_(rules),
        exclusions_(current_exclusion_matcher()),
        scope_(container_scope(settings_get())) {}

  const ExclusionMatcher& exclusions() const { return exclusions_; }

  void scan_file() {
    const platform::Descriptor file = platform::open_file_for_reading(std::filesystem::path(root_));
    // A single file has no part below a root, so an empty path stands for it.
    take(platform::read_file_head_kept(file, read_cap_, buffer_), root_, {}, file);
  }

  // A file the caller has opened already, read through that descriptor.
  void scan_open_file(const platform::Descriptor& file, const platform::FoundFile& found) {
    take(platform::read_file_head_kept(file, read_cap_, buffer_), found.path(), found.below_root,
         file);
  }

  // What the walk left out or could not open is counted up to where the scan
  // ended, on one thread or several alike.
  void scan_folder(const std::vector<platform::FileIdentity>& kept_out) {
    const std::size_t threads = scan_threads();
    // When the parallel scan reports failure, the single-threaded walk below runs instead, and its
    // tally is reset first.
    if (threads > 1 && scan_folder_in_parallel(kept_out, threads)) {
      // After a stop by after_read, the tally holds folders and files the walk passed beyond the
      // stopping point, so it is not counted.
      if (!stopped_) count_unread(std::move(tally_));
      return;
    }
    tally_ = {};
    platform::FolderWalk walk(root_, walk_options(kept_out));
    while (const platform::WalkEntry* file = walk.next()) {
      if (should_skip_file(file->path, exclusions_)) continue;
      const platform::Descriptor opened = platform::open_walked_file(*file);
      const bool read = platform::read_file_head_kept(opened, read_cap_, buffer_);
      // take returns false when after_read asks to stop, and the walk ends there. The tally
      // gathered so far is still counted.
      if (!take(read, file->path, file->below_root, opened)) break;
    }
    count_unread(std::move(tally_));
  }

  ScanSummary& summary() { return summary_; }

 private:
  // Only the thread that walks writes the tally.
  bool leaves_out(const platform::WalkEntry& entry) {
    // A skipped folder is counted under its kind, and the summary adds one per folder of that
    // kind.
    if (const std::optional<std::string_view> kind = skipped_folder_kind(entry)) {
      tally_.skipped_folders.emplace_back(*kind);
      return true;
    }
    return walk_filter(entry, exclusions_);
  }

  void count_unread(WalkTally tally) {
    for (std::string& name : tally.skipped_folders) summary_.skipped_folders[std::move(name)] += 1;
    summary_.unreadable_files += tally.unopened_files;
  }

  platform::WalkOptions walk_options(const std::vector<platform::FileIdentity>& kept_out) {
    platform::WalkOptions options{
        .max_depth = hooks_.max_depth,
        .leave_out =
            [this](const platform::WalkEntry& entry) {
              // The call's own filter and the hook's filter combine: either one can leave an entry
              // out.
              return leaves_out(entry) || (hooks_.leave_out && hooks_.leave_out(entry));
            },
        .one_file_system = hooks_.scope.one_file_system,
        .not_entered = hooks_.scope.walked_apart,
        .root_handle = hooks_.root_handle,
    };
    // The sandbox folder is added to the folders the walk never enters.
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
        .scope = scope_,
        .walk = [&](const HandOut& hand_out) { walk_and_open(walk_options(kept_out), hand_out); },
        .commit = [this](ReadOutcome& outcome) { return commit(outcome); },
    };
    return run_parallel_scan(scan);
  }

  // Runs on the walking side. A file that cannot be opened only adds to the tally. Each handed-out
  // file carries the tally gathered since the previous one, taken with std::exchange, so commit
  // counts them in walk order. When hand_out returns false, the walk stops.
  void walk_and_open(platform::WalkOptions options, const HandOut& hand_out) {
    platform::FolderWalk walk(root_, std::move(options));
    while (const platform::WalkEntry* file = walk.next()) {
      if (should_skip_file(file->path, exclusions_)) continue;
      platform::Descriptor opened = platform::open_walked_file(*file);
      if (!opened.valid()) {
        ++tally_.unopened_files;
        continue;
      }
      WalkedFile walked{.place = 0,
                        .path = std::string(file->path),
                        .below_root_at = file->path.size() - file->below_root.size(),
                        .file = std::move(opened),
                        .unread_before = std::exchange(tally_, {})};
      if (!hand_out(std::move(walked))) return;
    }
  }

  // The steps of take, for a file read and matched ahead.
  bool commit(ReadOutcome& outcome) {
    // What the walk left out before this file is counted first, keeping the same order as the
    // single-threaded walk.
    count_unread(std::move(outcome.unread_before));
    if (!outcome.read) {
      summary_.unreadable_files += 1;
      return true;
    }
    summary_.files_scanned += 1;
    summary_.bytes_scanned += outcome.bytes;
    count_unscanned(outcome.unscanned_members, outcome.unscanned_reason);
    if (outcome.over_cap) summary_.files_over_cap += 1;
    // Setting stopped_ tells scan_folder not to count the tally left after this point.
    if (hooks_.after_read && hooks_.after_read(outcome.path, summary_)) {
      stopped_ = true;
      return false;
    }
    // Rethrown on the committing thread only after this file's counts are in, so read_root's catch
    // ends the call with the results so far.
    if (outcome.memory_ran_out) throw std::bad_alloc();
    if (!outcome.detections || outcome.detections->empty()) return true;
    const std::string_view path = outcome.path;
    record(path, path.substr(outcome.below_root_at), outcome.identity,
           std::move(*outcome.detections));
    return true;
  }

  // False when the call ends here. A file that could not be read is passed
  // over and counted.
  bool take(bool read, std::string_view path, std::string_view below_root,
            const platform::Descriptor& file) {
    if (!read) {
      summary_.unreadable_files += 1;
      return true;
    }
    const std::span<const unsigned char> bytes = buffer_.bytes();
    summary_.files_scanned += 1;
    summary_.bytes_scanned += bytes.size();
    // A file larger than the cap is counted as over cap, and only its head was read.
    if (buffer_.file_size() > read_cap_) summary_.files_over_cap += 1;
    // A stop requested here leaves this file counted as scanned but not matched.
    if (hooks_.after_read && hooks_.after_read(path, summary_)) return false;
    match(path, below_root, bytes, file);
    return true;
  }

  // A file that does not match itself may hold a member that does.
  void match(std::string_view path, std::string_view below_root,
             std::span<const unsigned char> bytes, const platform::Descriptor& file) {
    // No result at all leaves the file with neither a record nor a member scan.
    const std::optional<MatchedRules> matches = scanner_.match(bytes);
    if (!matches) return;
    if (!matches->rules.empty()) {
      record(path, below_root, buffer_.identity(), collect_detections(*matches));
      return;
    }
    // Members are scanned only when the file itself matched nothing, so one file gets at most one
    // record.
    MemberFindings members = scan_file_members(path, bytes, file, scanner_, room_, scope_);
    count_unscanned(members.unscanned, unscanned_reason(path, members));
    if (!members.detections.empty()) {
      record(path, below_root, buffer_.identity(), std::move(members.detections));
    }
  }

  void count_unscanned(std::uint64_t members, std::string reason) {
    summary_.unscanned_members += members;
    // Only the first reason is kept; later reasons only raise the count.
    if (summary_.unscanned_reason.empty()) summary_.unscanned_reason = std::move(reason);
  }

  // The path is made valid UTF-8 for display, while `found` keeps the root, the part below it and
  // the device and inode of the file actually read.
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
  RuleSet rules_;
  RuleScanner scanner_;
  MemberRoom room_;
  ExclusionMatcher exclusions_;
  ContainerScope scope_;
  platform::ReadBuffer buffer_;
  ScanSummary summary_;
  WalkTally tally_;
  bool stopped_ = false;  // a commit ended the parallel scan before the walk's end
};

ScanSummary timed(ScanSummary summary, Instant start, const CallHooks& hooks) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(hooks.now() - start);
  // An elapsed time of zero or below, as with a clock that stepped back, is reported as 0 ms.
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
  // When the sandbox folder or its identity cannot be had, nothing is kept out.
  const std::expected<std::filesystem::path, std::string> folder = sandbox_folder();
  if (!folder) return {};
  if (std::optional<platform::FileIdentity> sandbox = platform::identity_of(*folder)) {
    return {*sandbox};
  }
  return {};
}

// Reads the root's files. Memory running out ends the reading there: what was
// found so far is still answered, so that it can be quarantined.
void read_root(EngineCall& call, std::string_view path, bool folder, const CallHooks& hooks) {
  const std::vector<platform::FileIdentity> kept_out = sandbox_kept_out();
  // A root inside the sandbox is never walked as a folder. As a file, it is refused only when the
  // hooks ask for that.
  const bool within_sandbox = platform::lies_within(std::filesystem::path(path), kept_out);
  try {
    if (folder && !within_sandbox) call.scan_folder(kept_out);
    if (!folder && !(within_sandbox && hooks.refuses_sandbox_files)) call.scan_file();
  } catch (const std::bad_alloc&) {
  }
}

ScanSummary call_body(std::string_view path, std::uint64_t read_cap, const CallHooks& hooks) {
  const Instant start = hooks.now();
  const RuleSet rules = compiled_rules();
  // Without compiled rules, the call fails before touching the path.
  if (rules.yara == nullptr) return failed(std::string(kRulesUnavailable), start, hooks);
  EngineCall call(path, read_cap, hooks, rules);

  const std::string text = platform::replace_invalid_utf8(path);
  // Exclusions are checked before the file system is queried, so an excluded path is never opened.
  if (call.exclusions().excludes(path)) {
    return failed(text + std::string(kExcludedSuffix), start, hooks);
  }
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(std::filesystem::path(path), error);
  // A folder held open is walked from its handle, wherever its path leads now.
  const bool folder = hooks.root_handle >= 0 || (!error && std::filesystem::is_directory(status));
  // A status error, or a path that is neither folder nor regular file, is answered as not found.
  if (!folder && !(!error && std::filesystem::is_regular_file(status))) {
    return failed(std::string(kPathNotFoundPrefix) + text, start, hooks);
  }
  read_root(call, path, folder, hooks);
  return timed(std::move(call.summary()), start, hooks);
}

ScanSummary open_file_call_body(const platform::Descriptor& file, const platform::FoundFile& found,
                                std::uint64_t read_cap, const CallHooks& hooks) {
  const Instant start = hooks.now();
  const RuleSet rules = compiled_rules();
  if (rules.yara == nullptr) return failed(std::string(kRulesUnavailable), start, hooks);
  // The root is the one the caller found the file under, and the path is rebuilt from it for the
  // exclusion check.
  EngineCall call(found.root, read_cap, hooks, rules);
  const std::string path = found.path();
  if (call.exclusions().excludes(path)) {
    return failed(platform::replace_invalid_utf8(path) + std::string(kExcludedSuffix), start,
                  hooks);
  }
  try {
    call.scan_open_file(file, found);
  } catch (const std::bad_alloc&) {
  }
  return timed(std::move(call.summary()), start, hooks);
}

}  // namespace

ScanSummary run_engine_call(std::string_view path, std::uint64_t read_cap, const CallHooks& hooks) {
  ScanSummary summary;
  // The body runs inside run_at_scan_priority and passes its summary out through the captured
  // variable.
  run_at_scan_priority([&] { summary = call_body(path, read_cap, hooks); });
  return summary;
}

ScanSummary run_engine_call(platform::Descriptor file, const platform::FoundFile& found,
                            std::uint64_t read_cap, const CallHooks& hooks) {
  ScanSummary summary;
  // The descriptor the caller opened is read directly, never reopened by path.
  run_at_scan_priority([&] { summary = open_file_call_body(file, found, read_cap, hooks); });
  return summary;
}

}  // namespace talvo
