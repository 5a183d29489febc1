#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kit/child_process.h"
#include "kit/temp_folder.h"

namespace talvo::test {

// A process of the test that holds a file open, or only mapped (its
// descriptor closed), or open while it is non-dumpable (no process of its
// user may look at its descriptors), until the object goes; as `user` when
// one is given.
class FileHolder {
 public:
  enum class Hold { open, map, hidden };
  FileHolder(Hold hold, const std::filesystem::path& file,
             std::optional<std::uint32_t> user = std::nullopt);

  int pid() const { return child_ ? child_->pid() : -1; }

  // True once the process holds the file.
  bool ready() const { return ready_; }

 private:
  TempFolder output_folder_;
  std::optional<ChildProcess> child_;
  bool ready_ = false;
};

}  // namespace talvo::test
