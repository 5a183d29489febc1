#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kit/child_process.h"
#include "kit/temp_folder.h"

namespace talvo::test {

// A process of the test that holds a file open, or only mapped (its
// descriptor closed), until the object goes.
class FileHolder {
 public:
  enum class Hold { open, map };
  FileHolder(Hold hold, const std::filesystem::path& file);

  // True once the process holds the file.
  bool ready() const { return ready_; }

 private:
  TempFolder output_folder_;
  std::optional<ChildProcess> child_;
  bool ready_ = false;
};

}  // namespace talvo::test
