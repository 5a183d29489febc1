/*
 * Tests that user_folder_arguments turns the set folder variables into NAME=value arguments, and
 * that adopt_user_folder_arguments puts them back into another environment. The fixture pins every
 * variable involved through scoped members that restore it afterwards. be_requester and be_root
 * swap HOME, TEMP and TMPDIR between the two situations. When the arguments hold folder variables,
 * ones they do not mention end up unset and other variables stay as they were. With no folder
 * arguments nothing changes.
 */
#include "platform/run/user_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/environment.h"

namespace talvo::platform {
namespace {

std::string value_of(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as "<unset>", so it stays apart from one set to an empty value.
  return value == nullptr ? "<unset>" : value;
}

// What a requester has, and root's own environment as pkexec gives it.
class UserEnvironment : public testing::Test {
 protected:
  void be_requester() {
    home_.emplace("HOME", "/home/zoé");
    temp_.emplace("TEMP", "/home/zoé/tmp dir");
    tmpdir_.emplace("TMPDIR", std::nullopt);
  }
  void be_root() {
    home_.reset();
    temp_.reset();
    tmpdir_.reset();
    home_.emplace("HOME", "/root");
    temp_.emplace("TEMP", std::nullopt);
    tmpdir_.emplace("TMPDIR", "/root/tmp");
  }

  // PATH is pinned so a test can check that a PATH= argument is not adopted.
  test::ScopedEnvironment path_{"PATH", "/usr/bin"};
  // These folder variables stay unset throughout, so only HOME and TEMP produce arguments.
  test::ScopedEnvironment tmp_{"TMP", std::nullopt};
  test::ScopedEnvironment local_{"LOCALAPPDATA", std::nullopt};
  test::ScopedEnvironment data_{"XDG_DATA_HOME", std::nullopt};
  test::ScopedEnvironment config_{"XDG_CONFIG_HOME", std::nullopt};
  test::ScopedEnvironment cache_{"XDG_CACHE_HOME", std::nullopt};
  test::ScopedEnvironment windir_{"WINDIR", std::nullopt};
  test::ScopedEnvironment program_data_{"PROGRAMDATA", std::nullopt};
  std::optional<test::ScopedEnvironment> home_;
  std::optional<test::ScopedEnvironment> temp_;
  std::optional<test::ScopedEnvironment> tmpdir_;
};

TEST_F(UserEnvironment, TheWorkerSeesTheRequestersFoldersAndNoneOfRoots) {
  be_requester();
  const std::vector<std::string> arguments = user_folder_arguments();
  // TMPDIR is unset here and produces no argument.
  EXPECT_EQ(arguments, (std::vector<std::string>{"HOME=/home/zoé", "TEMP=/home/zoé/tmp dir"}));

  be_root();
  std::vector<std::string> given = arguments;
  given.push_back("PATH=/nowhere");  // not a folder variable: ignored
  adopt_user_folder_arguments(given);
  EXPECT_EQ(value_of("HOME"), "/home/zoé");
  EXPECT_EQ(value_of("TEMP"), "/home/zoé/tmp dir");
  // Root had TMPDIR=/root/tmp, but the arguments do not mention it, so adopting them leaves it
  // unset.
  EXPECT_EQ(value_of("TMPDIR"), "<unset>");
  EXPECT_EQ(value_of("PATH"), "/usr/bin");
}

TEST_F(UserEnvironment, WithoutFolderArgumentsNothingChanges) {
  be_root();
  // Neither a plain path nor "HOMEX=" counts as a folder variable, despite sharing the "HOME"
  // prefix.
  adopt_user_folder_arguments(std::vector<std::string>{"/tmp/r.json", "PATH=/x", "HOMEX=/y"});
  EXPECT_EQ(value_of("HOME"), "/root");
  EXPECT_EQ(value_of("TMPDIR"), "/root/tmp");
  EXPECT_EQ(value_of("PATH"), "/usr/bin");
}

}  // namespace
}  // namespace talvo::platform
