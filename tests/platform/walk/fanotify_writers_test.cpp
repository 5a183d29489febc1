// The kernel names who wrote a file in a marked folder; files elsewhere are
// not logged. Runs where fanotify may be used (administrator rights).

#include "platform/walk/fanotify_writers.h"

#include <fcntl.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_times.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

TEST(WriterLog, NamesTheProcessThatWroteAFileOfAMarkedFolder) {
  // Creating the log needs fanotify rights; without them the case is skipped rather than failed.
  auto log = WriterLog::create();
  if (!log) GTEST_SKIP() << "fanotify is not available here: " << log.error();
  test::TempFolder marked;
  test::TempFolder other;
  ASSERT_TRUE((*log)->mark_folder(marked.path().native(), true));

  // The shell writes into the marked folder, then into the other one, then execs sleep, so its pid
  // stays alive and listed while the checks run.
  auto writer = test::ChildProcess::start(
      "/bin/sh",
      {"-c", "echo x > \"$0\"/f.txt; echo x > \"$1\"/g.txt; exec sleep 1000",
       marked.path().native(), other.path().native()},
      other / "out");
  ASSERT_TRUE(writer) << writer.error();
  const auto pid = static_cast<std::uint32_t>(writer->pid());
  // g.txt is written after f.txt, so once it exists both writes are done. Events still arrive
  // later, hence the second wait.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(other / "g.txt"); }));
  const FileIdentity file = *identity_of(marked / "f.txt");
  ASSERT_TRUE(test::eventually([&] { return !(*log)->writers_of(file).empty(); }));
  const std::vector<FileWriter> writers = (*log)->writers_of(file);
  ASSERT_EQ(writers.size(), 1u);
  EXPECT_EQ(writers[0].pid, pid);
  // Finds the writer in the process table to compare its start ticks.
  std::optional<ProcessInfo> listed;
  for (const ProcessInfo& process : list_processes()) {
    if (process.pid == pid) listed = process;
  }
  ASSERT_TRUE(listed);
  EXPECT_LE(listed->start_ticks, writers[0].seen_ticks) << "seen after it started";
  // What tells an ended writer and its maker: read when the event was.
  EXPECT_EQ(writers[0].start_ticks, listed->start_ticks);
  // The shell was started by this test process.
  EXPECT_EQ(writers[0].parent_pid, own_process_id());
  // Reads f.txt's times through a folder descriptor; the event must not come before its change
  // time.
  const Descriptor folder(::open(marked.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::optional<FileTimes> times = times_in_folder(folder.get(), "f.txt");
  ASSERT_TRUE(times);
  EXPECT_GE(writers[0].seen_at, times->changed) << "seen after the change";
  // g.txt's folder is not marked, so no writer is kept for it.
  EXPECT_TRUE((*log)->writers_of(*identity_of(other / "g.txt")).empty());
  writer->stop();
}

}  // namespace
}  // namespace talvo::platform
