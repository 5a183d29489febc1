// Real-time protection against each way an encryptor may write the user's
// files, with an editor at work beside it that must never be stopped: as
// root, where the kernel's fanotify log tells who wrote a file, and as the
// user, where only what the samples of /proc see can prove it. The helpers
// run under another user id; the process table and the stop reach only the
// processes this test started.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "attack_documents.h"
#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "platform/walk/fanotify_writers.h"
#include "realtime/ransomware_check.h"
#include "realtime/realtime_environment.h"
#include "realtime/realtime_protection.h"
#include "realtime/watcher_slots.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// No account of this machine has it, nor the writer tests beside: every
// process of it is this test's.
constexpr std::uint32_t kUser = 64124;
// The stop comes within the first few dozen files, or never; the rest is
// room for a loaded machine, where the checks lag behind the writes.
constexpr std::size_t kDocuments = 300;
constexpr std::size_t kNotes = 30;
constexpr int kPauseMs = 20;
// The editor's rounds of work elsewhere before the attack, 20 ms apart.
constexpr std::size_t kRoundsBefore = 100;

// What the defence owes the user against a kind of attack.
enum class Verdict {
  stopped,  // the attacker is stopped before it has rewritten every file
  // It is once a sample has seen it hold one of the first files to write
  // (the new file beside, the map); a sample may also miss every file.
  stopped_when_seen,
  stopped_or_not,  // it is when samples saw two of its children write
  not_named,       // too quick for a sample: the alert says what the user can do
};
// The first files, whose writer a sample saw: the stop comes within about
// sixty files more, while the attack goes on.
constexpr std::size_t kSeenEarly = 20;

struct AttackKind {
  std::string_view name;
  std::string_view mode;  // of the helper
  std::size_t file_bytes;
  bool borrowed_name;  // run as a copy named pipewire in the user's folder
  Verdict as_user;
};

constexpr AttackKind kKinds[] = {
    {"rewrite", "rewrite", 128 * 1024, false, Verdict::not_named},
    {"rename", "rename", 128 * 1024, false, Verdict::stopped_when_seen},
    {"mmap", "mmap", 128 * 1024, false, Verdict::stopped_when_seen},
    {"fork", "fork", 128 * 1024, false, Verdict::stopped_or_not},
    {"borrowed_name", "rewrite", 128 * 1024, true, Verdict::not_named},
    {"small", "small", 4 * 1024, false, Verdict::not_named},
};

enum class Seat { root_with_fanotify, user_with_samples };

// Named, in the list of cases, rather than shown as bytes.
void PrintTo(const AttackKind& kind, std::ostream* out) {
  *out << kind.name;
}
void PrintTo(Seat seat, std::ostream* out) {
  *out << (seat == Seat::root_with_fanotify ? "as root" : "as the user");
}

class RansomwareAttackKindsTest : public testing::TestWithParam<std::tuple<AttackKind, Seat>> {
 protected:
  void SetUp() override {
    if (platform::own_user_id() != 0) GTEST_SKIP() << "needs root to run helpers as another user";
    if (seat() == Seat::root_with_fanotify) {
      if (auto log = platform::WriterLog::create(); !log) {
        GTEST_SKIP() << "fanotify is not available here: " << log.error();
      }
    }
    history_save({});
    test::clear_recorded_notices();
    for (const fs::path& folder : {watched(), elsewhere(), bin()}) fs::create_directories(folder);
    install_ransomware_hooks(hooks());
    test::forget_earlier_attacks();
    const RealtimeStatus before = realtime_status_snapshot();
    checked_before = before.files_checked;
    alerts_before = before.ransomware_alerts;
  }

  void TearDown() override {
    stop_realtime();
    for (auto& process : started) process.stop();
    install_ransomware_hooks(quiet_hooks);
  }

  const AttackKind& kind() const { return std::get<0>(GetParam()); }
  Seat seat() const { return std::get<1>(GetParam()); }

  fs::path home() const { return root / "home"; }
  fs::path watched() const { return home() / "Documents"; }
  fs::path bin() const { return home() / ".local" / "bin"; }
  fs::path elsewhere() const { return root / "ailleurs"; }

  void give_to_user() {
    const auto owned =
        platform::run_process("chown", {"-R", fmt::format("{0}:{0}", kUser), root.path().string()});
    ASSERT_TRUE(owned && owned->exit_code == 0);
  }

  void write_documents() {
    for (std::size_t index = 0; index < kDocuments; ++index) {
      std::ofstream(watched() / fmt::format("file{}.docx", index), std::ios::binary)
          << test::plain_document(index, kind().file_bytes);
    }
  }

  std::size_t rewritten() const {
    std::size_t changed = 0;
    for (std::size_t index = 0; index < kDocuments; ++index) {
      if (test::document_head(watched() / fmt::format("file{}.docx", index)) !=
          test::plain_document(index, kind().file_bytes).substr(0, 64)) {
        ++changed;
      }
    }
    return changed;
  }

  test::ChildProcess& start_as_user(const fs::path& program,
                                    const std::vector<std::string>& arguments,
                                    std::string_view log) {
    std::vector<std::string> command = {fmt::format("--reuid={}", kUser),
                                        fmt::format("--regid={}", kUser), "--clear-groups",
                                        program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto child = test::ChildProcess::start("/usr/bin/setpriv", command, root / log);
    EXPECT_TRUE(child) << child.error();
    started.push_back(std::move(*child));
    std::lock_guard lock(mutex);
    ours.insert(static_cast<std::uint32_t>(started.back().pid()));
    return started.back();
  }

  std::size_t notes_saved() const {
    std::size_t saved = 0;
    for (std::size_t index = 0; index < kNotes; ++index) {
      const std::string text = test::read_file(watched() / fmt::format("note{}.txt", index));
      if (text.ends_with("Fin.\n")) ++saved;
    }
    return saved;
  }

  std::uintmax_t journal_size() const {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(elsewhere() / "journal.txt", error);
    return error ? 0 : size;
  }

  RansomwareHooks hooks() {
    RansomwareHooks hooks = system_ransomware_hooks();
    hooks.own.uid = kUser;
    // The parents as the defence saw them: a child it names may be gone by
    // the time it asks to stop it.
    hooks.processes = [this] {
      std::vector<platform::ProcessInfo> table = platform::list_processes();
      std::erase_if(table, [](const platform::ProcessInfo& process) {
        return !platform::is_owned_by(process, kUser);
      });
      std::lock_guard lock(mutex);
      for (const platform::ProcessInfo& process : table) parents[process.pid] = process.parent_pid;
      return table;
    };
    // What the test started, and the children they start in turn.
    hooks.stop_process = [this](std::uint32_t pid,
                                std::uint64_t start) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex);
      const std::uint32_t parent = parents.contains(pid) ? parents[pid] : 0;
      stop_requests.push_back({pid, parent});
      if (!ours.contains(pid) && !ours.contains(parent)) {
        return std::unexpected(std::string("refusé par le test"));
      }
      return platform::kill_process(pid, start);
    };
    // As the user, the samples alone may prove a writer.
    if (seat() == Seat::user_with_samples) hooks.view.writers_of = {};
    return hooks;
  }

  // Whether a sample saw the attacker hold one of the first files to write.
  static bool seen_early(std::uint32_t attacker) {
    for (const SampledWrite& write : current_sampled_writes()) {
      if (write.process.pid != attacker) continue;
      const std::string name = fs::path(write.path).filename().string();
      std::size_t index = 0;
      if (std::sscanf(name.c_str(), "file%zu.docx", &index) == 1 && index < kSeenEarly) return true;
    }
    return false;
  }

  std::vector<HistoryEvent> alerts() const {
    std::vector<HistoryEvent> events = history_load();
    std::erase_if(events, [](const HistoryEvent& event) { return event.etype != "Protection"; });
    return events;
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> stops() {  // pid, parent
    std::lock_guard lock(mutex);
    return stop_requests;
  }

  test::TempFolder root;
  std::deque<test::ChildProcess> started;  // references to them stay valid
  std::mutex mutex;
  std::set<std::uint32_t> ours;
  std::map<std::uint32_t, std::uint32_t> parents;  // of the processes the defence listed
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stop_requests;
  RansomwareHooks quiet_hooks = current_ransomware_hooks();
  std::uint64_t checked_before = 0;
  std::uint64_t alerts_before = 0;
};

TEST_P(RansomwareAttackKindsTest, TheAttackIsOneAlertAndTheEditorBesideItIsNeverStopped) {
  write_documents();
  fs::path program = TALVO_ENCRYPTOR_HELPER;
  if (kind().borrowed_name) {
    program = bin() / "pipewire";
    fs::copy_file(TALVO_ENCRYPTOR_HELPER, program);
  }
  give_to_user();
  ASSERT_TRUE(start_realtime({watched().string()}).has_value());

  test::ChildProcess& editor =
      start_as_user(TALVO_ENCRYPTOR_HELPER,
                    {"editor", elsewhere().string(), watched().string(), std::to_string(kNotes),
                     (elsewhere() / "journal.txt").string(), (elsewhere() / "fin").string()},
                    "editor.log");
  ASSERT_TRUE(test::eventually_while_progressing([&] { return notes_saved() == kNotes; },
                                                 [&] { return notes_saved(); }));
  // The attack starts a while after the editor saved, while it still works.
  const std::uintmax_t saved_at = journal_size();
  ASSERT_TRUE(test::eventually([&] {
    return journal_size() >= saved_at + kRoundsBefore * 64 * 66;  // 64 lines a round
  }));

  test::ChildProcess& encryptor =
      start_as_user(program,
                    {std::string(kind().mode), elsewhere().string(), watched().string(),
                     std::to_string(kDocuments), std::to_string(kPauseMs)},
                    "encryptor.log");
  const auto attacker = static_cast<std::uint32_t>(encryptor.pid());
  std::optional<int> ended;
  ASSERT_TRUE(test::eventually_while_progressing(
      [&] {
        ended = encryptor.wait_for_exit(std::chrono::milliseconds(0));
        return ended.has_value();
      },
      [&] { return rewritten(); }));
  const std::size_t done = rewritten();
  const auto checked = [this] { return realtime_status_snapshot().files_checked - checked_before; };
  // Every rewritten file has had its turn, the editor's notes too.
  ASSERT_TRUE(
      test::eventually_while_progressing([&] { return checked() >= done + kNotes; }, checked))
      << checked() << " of " << done + kNotes;

  const bool was_stopped = ended == 128 + 9;
  Verdict verdict = seat() == Seat::root_with_fanotify ? Verdict::stopped : kind().as_user;
  if (verdict == Verdict::stopped_when_seen) {
    verdict = seen_early(attacker) ? Verdict::stopped : Verdict::stopped_or_not;
  }
  EXPECT_EQ(realtime_status_snapshot().ransomware_alerts - alerts_before, 1u)
      << "one attack, one alert; " << done << " files rewritten";
  const std::vector<HistoryEvent> raised = alerts();
  ASSERT_GE(raised.size(), 1u);
  ASSERT_LE(raised.size(), 2u);
  // The newest first: the stop, when the writer was named only after an
  // alert that could name no one, or after one of its children was stopped.
  if (raised.size() == 2) {
    EXPECT_EQ(raised[0].status, "Bloquée");
  }
  EXPECT_EQ(test::recorded_notices().size(), raised.size());
  const std::string& detail = raised[0].detail;
  for (const auto& [stopped, parent] : stops()) {
    EXPECT_TRUE(stopped == attacker || parent == attacker)
        << "only the attacker and what it started are ever stopped, not " << stopped;
  }
  if (verdict == Verdict::stopped) {
    EXPECT_TRUE(was_stopped) << "exit " << ended.value_or(-1) << "; " << detail;
    EXPECT_LT(done, kDocuments);
  }
  const std::string name = kind().borrowed_name ? "pipewire" : "talvo-encryptor-helper";
  const std::string named = fmt::format("« {} ({}) »", name, program.string());
  if (!was_stopped) {
    EXPECT_EQ(ended, 0);
    // Named once it had ended, or not named, with what the user can do.
    const bool named_ended = detail.find("le programme responsable, " + named +
                                         ", s'était déjà arrêté") != std::string::npos;
    EXPECT_TRUE(named_ended ||
                detail.find("restaurez-les depuis la quarantaine") != std::string::npos)
        << detail;
  } else {
    EXPECT_EQ(raised[0].status, "Bloquée");
    EXPECT_TRUE(detail.starts_with(named)) << detail;
  }

  std::ofstream(elsewhere() / "fin") << "fin";
  std::optional<int> editor_end;
  EXPECT_TRUE(test::eventually([&] {
    editor_end = editor.wait_for_exit(std::chrono::milliseconds(0));
    return editor_end.has_value();
  }));
  EXPECT_EQ(editor_end, 0) << "the editor worked on to its end";
}

std::string case_name(const testing::TestParamInfo<std::tuple<AttackKind, Seat>>& info) {
  const auto& [kind, seat] = info.param;
  return fmt::format("{}_{}", kind.name,
                     seat == Seat::root_with_fanotify ? "AsRootWithFanotify" : "AsTheUser");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RansomwareAttackKindsTest,
                         testing::Combine(testing::ValuesIn(kKinds),
                                          testing::Values(Seat::root_with_fanotify,
                                                          Seat::user_with_samples)),
                         case_name);

}  // namespace
}  // namespace talvo
