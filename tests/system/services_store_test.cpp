/*
 * Checks how the stopped-services store is kept under LOCALAPPDATA/TALVO. It covers the sorted,
 * two-space pretty form it writes and the texts it refuses to read. It also covers what a failed
 * replace or an unreadable file leaves in the folder. Each test gets a fresh temporary root
 * through the fixture, so files written by one test never reach another. folder_names lets a test
 * assert the whole folder content, lock file included.
 */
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

  // Sorted so that tests can index the listing by position: services.json comes before the
  // kept-aside services.json.unreadable- name, which comes before services.lock, since 'j' sorts
  // before 'l'.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "TALVO")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder root;
  // Pointing LOCALAPPDATA at the temporary root is what makes services_file_path resolve inside
  // it, as the next test checks.
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
};

TEST_F(ServicesStore, LivesInTheDataFolder) {
  EXPECT_EQ(services_file_path(), file());
}

// Like every store: the pretty form, one key a line.
TEST_F(ServicesStore, IsWrittenAsOneObject) {
  // Keys are written in byte order, Spooler before SysMain, whatever order the map is given in. An
  // empty map is written as {} with no line break at all.
  EXPECT_TRUE(save_stopped_services({{"SysMain", "Auto"}, {"Spooler", "Manual"}}));
  EXPECT_EQ(test::read_file(file()), "{\n  \"Spooler\": \"Manual\",\n  \"SysMain\": \"Auto\"\n}");
  EXPECT_EQ(load_stopped_services(), (StoppedServices{{"SysMain", "Auto"}, {"Spooler", "Manual"}}));
  EXPECT_TRUE(save_stopped_services({}));
  EXPECT_EQ(test::read_file(file()), "{}");
}

TEST_F(ServicesStore, ACompactFileReadsAsWell) {
  // The compact form has no spaces or line breaks, yet it loads to the same map as the pretty
  // form.
  root.write("TALVO/services.json", R"({"Spooler":"Manual","SysMain":"Auto"})");
  EXPECT_EQ(load_stopped_services(), (StoppedServices{{"SysMain", "Auto"}, {"Spooler", "Manual"}}));
}

TEST_F(ServicesStore, AFailedWriteLeavesTheFormerFileWholeAndSaysWhy) {
  ASSERT_TRUE(save_stopped_services({{"SysMain", "Auto"}}));
  {
    // Only the replace step fails, with ENOSPC, and the error text carries that number as (os
    // error 28).
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    const std::expected<void, std::string> saved = save_stopped_services({{"Fax", "Manual"}});
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("(os error 28)"), std::string::npos) << saved.error();
  }
  EXPECT_EQ(test::read_file(file()), "{\n  \"SysMain\": \"Auto\"\n}");
  // The failed save leaves no temporary file behind: only the store and its lock file remain in
  // the folder.
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"services.json", "services.lock"}));
}

struct StoreText {
  std::string name;
  std::string text;
};

class UnreadableStore : public ServicesStore, public testing::WithParamInterface<StoreText> {};

// Each text below loads as an empty map rather than an error. A second value for one key, a byte
// order mark, text after the object, invalid UTF-8, an array or a non-string value each make the
// whole file unreadable.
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
  // begin reads the store once; an unreadable file gives an empty map to start from.
  StoppedServicesChange change = StoppedServicesChange::begin();
  EXPECT_TRUE(change.services().empty());
  change.services().emplace("Fax", "Manual");
  // The first save sets the unreadable file aside under a new name before writing. The second save
  // finds a readable store and keeps nothing more aside, which the count of three names checks.
  EXPECT_TRUE(change.save());
  change.services().emplace("lfsvc", "Auto");
  EXPECT_TRUE(change.save());

  EXPECT_EQ(test::read_file(file()), "{\n  \"Fax\": \"Manual\",\n  \"lfsvc\": \"Auto\"\n}");
  const std::vector<std::string> names = folder_names();
  ASSERT_EQ(names.size(), 3u);  // the store, the one kept aside and the lock file
  EXPECT_TRUE(names[1].starts_with("services.json.unreadable-")) << names[1];
  EXPECT_EQ(names[2], "services.lock");
  EXPECT_EQ(test::read_file(root / "TALVO" / names[1]), "{cassé");
}

}  // namespace
}  // namespace talvo
