// Each way an encryptor may write the user's files, against real-time
// protection: as root, where fanotify tells who wrote a file, and as the user,
// where only the samples of /proc can prove it; an editor works beside the
// attack each time. The helpers run as another user id (setpriv), and only
// they can be stopped. Prints, for each kind, after how many files the
// attacker was stopped ("named late" when an alert that could name no one
// came first), and whether the editor ever was.
//   LOCALAPPDATA=<throw-away folder> talvo-ransomware-attack-bench <empty folder>
//       [documents] [pause ms]          (root only; bench/ransomware_attack_bench.sh)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kit/child_process.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "platform/walk/fanotify_writers.h"
#include "realtime/attack_documents.h"
#include "realtime/ransomware_check.h"
#include "realtime/realtime_protection.h"
#include "realtime/realtime_state.h"
#include "store/history.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// setpriv runs every helper under this uid, chown gives the run's tree to it, and the hooks treat
// it as the protected user.
constexpr std::uint32_t kUser = 64123;  // no account of this machine has it
// How many notes the editor saves; notes_saved counts those ending "Fin.\n", and the same number
// is added to the files the protection should have checked.
constexpr std::size_t kNotes = 30;
// A document counts as rewritten when its first kHead bytes no longer match the ones written.
constexpr std::size_t kHead = 64;
// Nothing moved for this long: the run is given up.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

// mode is the helper's first argument. borrowed_name runs a copy of the helper named
// home/.local/pipewire instead of the helper itself.
struct Kind {
  const char* name;
  const char* mode;
  std::size_t file_bytes;
  bool borrowed_name;
};

// Six rows: "borrowed name" uses the rewrite mode and differs only in the program's name and
// place.
constexpr Kind kKinds[] = {
    {"rewrite", "rewrite", 128 * 1024, false},
    {"rename", "rename", 128 * 1024, false},
    {"mmap", "mmap", 128 * 1024, false},
    {"fork", "fork", 128 * 1024, false},
    {"borrowed name", "rewrite", 128 * 1024, true},
    {"small (4 KiB)", "small", 4 * 1024, false},
};

// When failure is not empty, cell prints "not run" and ignores every other field.
struct Outcome {
  bool stopped = false;
  std::size_t rewritten = 0;
  bool editor_stopped = false;
  std::uint64_t alerts = 0;
  bool named_late = false;  // after an alert that could name no one
  std::string failure;      // the run could not be made
};

// Waits while `progress` moves; false when it stood still too long.
template <typename Done, typename Progress>
bool wait_while_progressing(Done done, Progress progress) {
  // Polls every 20 ms and restarts the 120 s limit whenever progress returns a new value, so a
  // slow but steady encryptor is waited for as long as it keeps changing files.
  auto last = progress();
  auto moved = Clock::now();
  while (!done()) {
    if (const auto now = progress(); now != last) {
      last = now;
      moved = Clock::now();
    } else if (Clock::now() - moved > kGiveUpAfter) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One kind in one mode, inside its own root folder. The hook lambdas capture this and run on
// protection's threads, so ours_, stop_requests_ and parents_ are only touched under mutex_.
class Run {
 public:
  Run(fs::path root, const Kind& kind, bool fanotify, std::size_t documents, int pause_ms)
      : root_(std::move(root)),
        kind_(kind),
        fanotify_(fanotify),
        documents_(documents),
        pause_ms_(pause_ms) {}

  // Runs the whole case, and the order matters: it writes the documents, gives the tree to kUser,
  // installs the hooks, clears earlier attacks and the history, and snapshots the counters before
  // starting protection on Documents. Then it starts the editor, waits for its notes, starts the
  // encryptor and waits for it to end. It then lets the checks catch up, ends the editor, stops
  // protection, and reads the alerts and the history.
  Outcome go() {
    for (const fs::path& folder : {watched(), root_ / "ailleurs", root_ / "home" / ".local"}) {
      fs::create_directories(folder);
    }
    const std::vector<std::string> heads = write_documents();
    fs::path program = TALVO_ENCRYPTOR_HELPER;
    if (kind_.borrowed_name) {
      program = root_ / "home" / ".local" / "pipewire";
      fs::copy_file(TALVO_ENCRYPTOR_HELPER, program);
    }
    // Without this the helpers, running as kUser, could not write into a tree created by root.
    const auto owned = talvo::platform::run_process(
        "chown", {"-R", fmt::format("{0}:{0}", kUser), root_.string()});
    if (!owned || owned->exit_code != 0) return {.failure = "chown"};
    talvo::install_ransomware_hooks(hooks());
    talvo::test::forget_earlier_attacks();
    talvo::history_save({});
    // The counters add up over every run of the process; go reports the differences from these
    // values.
    const std::uint64_t alerts_before = talvo::realtime_status_snapshot().ransomware_alerts;
    const std::uint64_t checked_before = talvo::realtime_status_snapshot().files_checked;
    if (!talvo::start_realtime({watched().string()})) return {.failure = "start"};

    const fs::path journal = root_ / "ailleurs" / "journal.txt";
    const fs::path stop = root_ / "ailleurs" / "fin";
    talvo::test::ChildProcess* editor =
        start(TALVO_ENCRYPTOR_HELPER,
              {"editor", (root_ / "ailleurs").string(), watched().string(), std::to_string(kNotes),
               journal.string(), stop.string()},
              "editor.log");
    if (editor == nullptr) return {.failure = "editor"};
    if (!wait_while_progressing([&] { return notes_saved() == kNotes; },
                                [&] { return notes_saved(); })) {
      return {.failure = "editor's notes"};
    }
    // About 2 s of the editor's work elsewhere before the attack.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    talvo::test::ChildProcess* encryptor =
        start(program,
              {kind_.mode, (root_ / "ailleurs").string(), watched().string(),
               std::to_string(documents_), std::to_string(pause_ms_)},
              "encryptor.log");
    if (encryptor == nullptr) return {.failure = "encryptor"};
    std::optional<int> ended;
    // Reads every document's head again each time it is called. It serves both as the progress
    // signal while waiting and as the final count.
    const auto rewritten = [&] {
      std::size_t changed = 0;
      for (std::size_t index = 0; index < documents_; ++index) {
        if (talvo::test::document_head(document(index)) != heads[index]) ++changed;
      }
      return changed;
    };
    if (!wait_while_progressing(
            [&] {
              // A zero timeout only polls, so the wait keeps its own 20 ms rhythm.
              ended = encryptor->wait_for_exit(std::chrono::milliseconds(0));
              return ended.has_value();
            },
            rewritten)) {
      return {.failure = "the encryptor stalled"};
    }
    Outcome outcome;
    // The run counts as stopped only on exit status 128 + 9; a normal exit, or any other status,
    // reads "never".
    outcome.stopped = ended == 128 + 9;
    outcome.rewritten = rewritten();
    const auto checked = [&] {
      return talvo::realtime_status_snapshot().files_checked - checked_before;
    };
    // Waits until protection has checked at least the rewritten files plus the notes, so late
    // alerts are counted. A stall here is ignored and only ends the wait.
    wait_while_progressing([&] { return checked() >= outcome.rewritten + kNotes; }, checked);
    // The stop file tells the editor to end; it is given 30 s.
    std::ofstream(stop) << "fin";
    const std::optional<int> editor_end = editor->wait_for_exit(std::chrono::seconds(30));
    talvo::stop_realtime();
    outcome.alerts = talvo::realtime_status_snapshot().ransomware_alerts - alerts_before;
    std::vector<talvo::HistoryEvent> raised = talvo::history_load();
    std::erase_if(raised,
                  [](const talvo::HistoryEvent& event) { return event.etype != "Protection"; });
    // Counted as named late when the attacker was stopped and more than one Protection event was
    // recorded.
    outcome.named_late = outcome.stopped && raised.size() > 1;
    {
      std::lock_guard lock(mutex_);
      // The editor counts as stopped if a stop was ever requested for its pid, or if it ended with
      // status 128 or more. If it did not end within 30 s, only a request counts.
      outcome.editor_stopped =
          stop_requests_.contains(editor->pid()) || (editor_end && *editor_end >= 128);
    }
    return outcome;
  }

  ~Run() {
    // Stops every helper still running, including after one of go's early failure returns.
    for (auto& process : started_) process.stop();
  }

 private:
  fs::path watched() const { return root_ / "home" / "Documents"; }
  fs::path document(std::size_t index) const {
    return watched() / fmt::format("file{}.docx", index);
  }

  std::vector<std::string> write_documents() const {
    std::vector<std::string> heads;
    for (std::size_t index = 0; index < documents_; ++index) {
      const std::string text = talvo::test::plain_document(index, kind_.file_bytes);
      std::ofstream(document(index), std::ios::binary) << text;
      heads.push_back(text.substr(0, kHead));
    }
    return heads;
  }

  std::size_t notes_saved() const {
    std::size_t saved = 0;
    for (std::size_t index = 0; index < kNotes; ++index) {
      std::ifstream note(watched() / fmt::format("note{}.txt", index));
      const std::string text{std::istreambuf_iterator<char>(note), {}};
      if (text.ends_with("Fin.\n")) ++saved;
    }
    return saved;
  }

  // Wraps the program in setpriv with kUser's uid and gid and no groups, logging to root_/log. A
  // deque keeps the returned pointer valid when the next helper is pushed. The pid goes into ours_
  // so that stop_process will accept it.
  talvo::test::ChildProcess* start(const fs::path& program, std::vector<std::string> arguments,
                                   std::string_view log) {
    std::vector<std::string> command = {fmt::format("--reuid={}", kUser),
                                        fmt::format("--regid={}", kUser), "--clear-groups",
                                        program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto child = talvo::test::ChildProcess::start("/usr/bin/setpriv", command, root_ / log);
    if (!child) {
      std::fprintf(stderr, "%s\n", child.error().c_str());
      return nullptr;
    }
    started_.push_back(std::move(*child));
    std::lock_guard lock(mutex_);
    ours_.insert(started_.back().pid());
    return &started_.back();
  }

  // Starts from the system hooks. The process list is cut to kUser's processes and records each
  // parent for stop_process. Every stop request is noted, but it is refused unless the pid, or its
  // listed parent, was started here; the children of the fork kind are allowed that way. Without
  // fanotify, writers_of is emptied, leaving only the samples.
  talvo::RansomwareHooks hooks() {
    talvo::RansomwareHooks hooks = talvo::system_ransomware_hooks();
    hooks.own.uid = kUser;
    hooks.processes = [this] {
      std::vector<talvo::platform::ProcessInfo> table = talvo::platform::list_processes();
      std::erase_if(table, [](const talvo::platform::ProcessInfo& process) {
        return !talvo::platform::is_owned_by(process, kUser);
      });
      std::lock_guard lock(mutex_);
      for (const auto& process : table) parents_[process.pid] = process.parent_pid;
      return table;
    };
    // The helpers, and the children they start.
    hooks.stop_process = [this](std::uint32_t pid,
                                std::uint64_t start) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex_);
      stop_requests_.insert(static_cast<int>(pid));
      // A pid the listing never showed gets parent 0, so it can only pass as one of ours_ itself.
      const int parent = parents_.contains(pid) ? static_cast<int>(parents_[pid]) : 0;
      if (!ours_.contains(static_cast<int>(pid)) && !ours_.contains(parent)) {
        return std::unexpected(std::string("refusé"));
      }
      return talvo::platform::kill_process(pid, start);
    };
    if (!fanotify_) hooks.view.writers_of = {};
    return hooks;
  }

  fs::path root_;
  Kind kind_;
  bool fanotify_;
  std::size_t documents_;
  int pause_ms_;
  std::deque<talvo::test::ChildProcess> started_;
  std::mutex mutex_;
  std::set<int> ours_;
  std::set<int> stop_requests_;
  std::map<std::uint32_t, std::uint32_t> parents_;  // as the defence listed them
};

// For example: stopped after 12 files with one alert gives "stopped after 12 files"; 3 alerts
// appends ", 3 alerts"; 40 rewritten out of 300 unstopped gives "never (40 of 300)".
std::string cell(const Outcome& outcome, std::size_t documents) {
  if (!outcome.failure.empty()) return "not run: " + outcome.failure;
  const std::string alerts = outcome.alerts == 1 ? "" : fmt::format(", {} alerts", outcome.alerts);
  if (outcome.stopped) {
    return fmt::format("stopped after {} files{}{}", outcome.rewritten,
                       outcome.named_late ? " (named late)" : "", alerts);
  }
  return fmt::format("never ({} of {}){}", outcome.rewritten, documents, alerts);
}

}  // namespace

int main(int argc, char** argv) {
  // Refuses to run without LOCALAPPDATA, since every run replaces the history with an empty one.
  if (argc < 2 || std::getenv("LOCALAPPDATA") == nullptr) {
    std::fputs(
        "usage: LOCALAPPDATA=<throw-away folder> talvo-ransomware-attack-bench <empty folder> "
        "[documents] [pause ms]\n",
        stderr);
    return 2;
  }
  if (talvo::platform::own_user_id() != 0) {
    std::fputs("needs root, to run the helpers as another user\n", stderr);
    return 2;
  }
  const fs::path work = argv[1];
  // Defaults are 300 documents 20 ms apart; std::stoul and std::stoi throw on text that is not a
  // number.
  const std::size_t documents = argc > 2 ? std::stoul(argv[2]) : 300;
  const int pause_ms = argc > 3 ? std::stoi(argv[3]) : 20;
  // When fanotify cannot be opened, every root column reads "not run: no fanotify" and only the
  // user runs take place.
  const auto writer_log = talvo::platform::WriterLog::create();
  const bool fanotify_available = writer_log.has_value();
  if (!writer_log) {
    std::printf("fanotify not available (%s): no run as root\n", writer_log.error().c_str());
  }

  std::printf("%zu documents, %d ms apart, an editor beside the attack\n\n", documents, pause_ms);
  std::printf("%-14s | %-34s | %-34s | %s\n", "kind", "as root (fanotify)", "as the user (samples)",
              "editor stopped?");
  std::size_t run_number = 0;
  for (const Kind& kind : kKinds) {
    Outcome outcomes[2];
    // Root first, then the user, each in its own numbered folder (run0, run1, …), which is removed
    // afterwards with any error ignored.
    for (const bool fanotify : {true, false}) {
      if (fanotify && !fanotify_available) {
        outcomes[0].failure = "no fanotify";
        continue;
      }
      const fs::path root = work / fmt::format("run{}", run_number++);
      outcomes[fanotify ? 0 : 1] = Run(root, kind, fanotify, documents, pause_ms).go();
      std::error_code error;
      fs::remove_all(root, error);
    }
    // YES when either mode stopped the editor.
    const bool editor = outcomes[0].editor_stopped || outcomes[1].editor_stopped;
    std::printf("%-14s | %-34s | %-34s | %s\n", kind.name, cell(outcomes[0], documents).c_str(),
                cell(outcomes[1], documents).c_str(), editor ? "YES" : "no");
    // Each row is printed as soon as its two runs end.
    std::fflush(stdout);
  }
  return 0;
}
