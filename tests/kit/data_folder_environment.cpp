// Every engine test program keeps its settings (and so its exclusions) in a
// fresh data folder, never in the user's.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo::test {
namespace {

class DataFolderEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempFolder>();
    const std::string path = folder_->path().string();
    local_app_data_ = std::make_unique<ScopedEnvironment>("LOCALAPPDATA", path);
    home_ = std::make_unique<ScopedEnvironment>("HOME", path);
  }

  void TearDown() override {
    home_.reset();
    local_app_data_.reset();
    folder_.reset();
  }

 private:
  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<ScopedEnvironment> local_app_data_;
  std::unique_ptr<ScopedEnvironment> home_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

}  // namespace
}  // namespace talvo::test
