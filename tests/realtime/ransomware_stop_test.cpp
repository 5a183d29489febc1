// The one test that stops a real process: a helper it starts itself. The
// process table it hands in holds that helper and the test itself only, and
// its killer refuses every other process, so nothing else can ever be hit.
// The helper is shown to be the writer by a real sample of /proc, taken
// while it holds its first file open to write.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "realtime/ransomware_check.h"
#include "realtime/realtime_environment.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

TEST(RansomwareStopTest, TheEncryptingHelperAndOnlyItIsStopped) {
  history_save({});
  test::TempFolder folder;
  auto helper = test::ChildProcess::start(TALVO_ENCRYPTING_HELPER, {folder.path().string()},
                                          folder / "helper.log");
  ASSERT_TRUE(helper.has_value()) << helper.error();
  const auto helper_pid = static_cast<std::uint32_t>(helper->pid());

  RansomwareHooks hooks = system_ransomware_hooks();
  const std::uint32_t own_pid = hooks.own.pid;
  hooks.processes = [helper_pid, own_pid] {
    std::vector<platform::ProcessInfo> table = platform::list_processes();
    std::erase_if(table, [&](const platform::ProcessInfo& process) {
      return process.pid != helper_pid && process.pid != own_pid;
    });
    return table;
  };
  std::vector<std::uint32_t> stop_requests;
  hooks.stop_process = [&](std::uint32_t pid,
                           std::uint64_t start) -> std::expected<void, std::string> {
    stop_requests.push_back(pid);
    if (pid != helper_pid) return std::unexpected(std::string("refusé par le test"));
    return platform::kill_process(pid, start);
  };

  // The five writes stay within the window however slow the machine is.
  std::uint64_t now_ms = hooks.now_ms();
  hooks.now_ms = [&now_ms] { return now_ms; };

  auto state = std::make_shared<RealtimeState>();
  const auto roots = WatchRoots::open({folder.path().native()});
  const auto check = [&](int index) {
    const fs::path path = folder / ("file" + std::to_string(index) + ".docx");
    const std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file) << path;
    ransomware_check(state, *file, hooks);
    now_ms += 1000;
  };
  ASSERT_TRUE(test::eventually([&] { return fs::exists(folder / "held"); }));
  const std::vector<SampledWrite> sampled = sample_writers(hooks.own, {folder.path().native()});
  hooks.view.sampled_writes = [sampled] { return sampled; };
  check(0);
  ASSERT_TRUE(state->io_baseline.has_value());
  ASSERT_EQ(state->proven_writers.size(), 1u) << "it holds the changed file open to write";
  EXPECT_EQ(state->proven_writers[0].pid, helper_pid);
  folder.write("go", "");
  ASSERT_TRUE(test::eventually([&] { return fs::exists(folder / "done"); }));
  for (int i = 1; i < 5; ++i) check(i);

  EXPECT_EQ(state->ransomware_alerts, 1u);
  EXPECT_EQ(stop_requests, std::vector<std::uint32_t>{helper_pid});
  EXPECT_EQ(helper->wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].status, "Bloquée");
  EXPECT_EQ(history[0].files, 5u);
}

}  // namespace
}  // namespace talvo
