#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"

namespace talvo::platform {

// A process that closed a file it had written.
struct FileWriter {
  std::uint32_t pid = 0;
  // When it was seen, in clock ticks since boot like a process's start time:
  // a process that started later cannot be that writer.
  std::uint64_t seen_ticks = 0;
  // The same moment on the wall clock that file times are kept on: a write
  // seen before a file's last change did not make that change.
  WallNanos seen_at = 0;
  // Read from /proc when the event is read, while the writer still runs;
  // 0 when it had already gone. They tell who started a writer that ended.
  std::uint64_t start_ticks = 0;
  std::uint32_t parent_pid = 0;
  std::string name{};  // the kernel's short name

  bool operator==(const FileWriter&) const = default;
};

// Who writes the files of the folders it marks, as the kernel's fanotify names
// the process behind each closed written file. fanotify needs the right to
// administer the system; without it there is no log, and the reason says so.
// It remembers the writers of a bounded number of the latest files.
class WriterLog {
 public:
  static std::expected<std::unique_ptr<WriterLog>, std::string> create();
  WriterLog(const WriterLog&) = delete;
  WriterLog& operator=(const WriterLog&) = delete;
  ~WriterLog();

  // Files written directly inside the folder are logged from now on.
  std::expected<void, std::string> mark_folder(const std::string& path, bool follow_link);

  // The processes seen writing the file, each with its latest write, the latest last.
  std::vector<FileWriter> writers_of(FileIdentity file) const;

  struct State;

 private:
  explicit WriterLog(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace talvo::platform
