#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kit/admin_answer.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo::test {

// Every folder the cleaners take from the environment lies in a fresh folder
// of the test: home, data folders, TEMP (TMP unset), TMPDIR. WINDIR and
// PROGRAMDATA are unset, the system programs are the stand-ins, and the
// process is not an administrator unless a test says so. Nothing of the
// user's is ever reached.
class CleanerTest : public testing::Test {
 protected:
  CleanerTest();

  std::filesystem::path at(std::string_view relative) const { return root / relative; }
  std::filesystem::path temp() const { return at("temp"); }

  // Makes the administrator test answer true.
  void be_administrator();

  TempFolder root;
  TempFolder outside;  // what links lead to; nothing may touch it
  Standin standin;

 private:
  std::optional<ScopedAdminAnswer> admin_{std::in_place, false};
  ScopedEnvironment home_{"HOME", at("home").string()};
  ScopedEnvironment local_{"LOCALAPPDATA", at("local").string()};
  ScopedEnvironment data_{"XDG_DATA_HOME", at("data").string()};
  ScopedEnvironment temp_{"TEMP", at("temp").string()};
  ScopedEnvironment tmp_{"TMP", std::nullopt};
  ScopedEnvironment tmpdir_{"TMPDIR", at("tmpdir").string()};
  ScopedEnvironment windir_{"WINDIR", std::nullopt};
  ScopedEnvironment program_data_{"PROGRAMDATA", std::nullopt};
};

// Every entry below the folder, as paths relative to it; links not followed.
std::set<std::string> entries_below(const std::filesystem::path& folder);

void make_fifo(const std::filesystem::path& path);

// Sets the immutable attribute for the life of the object: not even root may
// delete the file or change what a folder holds.
class ScopedImmutable {
 public:
  explicit ScopedImmutable(std::filesystem::path path);
  ScopedImmutable(const ScopedImmutable&) = delete;
  ScopedImmutable& operator=(const ScopedImmutable&) = delete;
  ~ScopedImmutable();

  bool set() const { return set_; }

 private:
  std::filesystem::path path_;
  bool set_ = false;
};

}  // namespace talvo::test
