#include "system/services_store.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/failing_write_steps.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

class ServicesStore : public testing::Test {
 protected:
  fs::path file() const { return root / "TALVO" / "services.json"; }

  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "TALVO")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
};

TEST_F(ServicesStore, LivesInTheDataFolder) {
  EXPECT_EQ(services_file_path(), file());
}

TEST_F(ServicesStore, IsWrittenAsOneCompactObject) {
  save_stopped_services({{"SysMain", "Auto"}, {"Spooler", "Manual"}});
  EXPECT_EQ(test::read_file(file()), R"({"Spooler":"Manual","SysMain":"Auto"})");
  EXPECT_EQ(load_stopped_services(), (StoppedServices{{"SysMain", "Auto"}, {"Spooler", "Manual"}}));
  save_stopped_services({});
  EXPECT_EQ(test::read_file(file()), "{}");
}

TEST_F(ServicesStore, AFailedWriteLeavesTheFormerFileWhole) {
  save_stopped_services({{"SysMain", "Auto"}});
  {
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    save_stopped_services({{"Fax", "Manual"}});
  }
  EXPECT_EQ(test::read_file(file()), R"({"SysMain":"Auto"})");
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"services.json"}));
}

struct StoreText {
  std::string name;
  std::string text;
};

class UnreadableStore : public ServicesStore, public testing::WithParamInterface<StoreText> {};

TEST_P(UnreadableStore, ReadsAsEmpty) {
  root.write("TALVO/services.json", GetParam().text);
  EXPECT_TRUE(load_stopped_services().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableStore,
                         testing::Values(StoreText{"Empty", ""},
                                         StoreText{"Array", R"(["SysMain"])"},
                                         StoreText{"NumberValue", R"({"SysMain":2})"},
                                         StoreText{"NullValue", R"({"SysMain":null})"},
                                         StoreText{"KeyTwice", R"({"Fax":"Auto","Fax":"Manual"})"},
                                         StoreText{"ByteOrderMark", "\xEF\xBB\xBF{}"},
                                         StoreText{"TextAfter", R"({"Fax":"Auto"} x)"},
                                         StoreText{"NotUtf8", "{\"F\xFF\":\"Auto\"}"}),
                         test::CaseName());

TEST_F(ServicesStore, AChangeKeepsAnUnreadableFileAsideBeforeItsFirstSave) {
  root.write("TALVO/services.json", "{cassé");
  StoppedServicesChange change = StoppedServicesChange::begin();
  EXPECT_TRUE(change.services().empty());
  change.services().emplace("Fax", "Manual");
  change.save();
  change.services().emplace("lfsvc", "Auto");
  change.save();

  EXPECT_EQ(test::read_file(file()), R"({"Fax":"Manual","lfsvc":"Auto"})");
  const std::vector<std::string> names = folder_names();
  ASSERT_EQ(names.size(), 3u);  // the lock file, the store and the one kept aside
  EXPECT_TRUE(names[1].starts_with("services.json.lock")) << names[1];
  EXPECT_TRUE(names[2].starts_with("services.json.unreadable-")) << names[2];
  EXPECT_EQ(test::read_file(root / "TALVO" / names[2]), "{cassé");
}

}  // namespace
}  // namespace talvo
