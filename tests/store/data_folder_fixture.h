#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo::test {

// Points LOCALAPPDATA at a fresh folder, so that the stores read and write
// <root>/TALVO and nothing of the user's own.
class DataFolderTest : public testing::Test {
 protected:
  std::filesystem::path folder() const { return root_ / "TALVO"; }
  std::filesystem::path file(std::string_view name) const { return folder() / name; }

  std::filesystem::path write(std::string_view name, std::string_view bytes) const {
    return root_.write(fmt::format("TALVO/{}", name), bytes);
  }

  // The names in the data folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  TempFolder root_;
  ScopedEnvironment local_{"LOCALAPPDATA", root_.path().string()};
};

template <typename Case>
class DataFolderTable : public DataFolderTest, public testing::WithParamInterface<Case> {};

}  // namespace talvo::test
