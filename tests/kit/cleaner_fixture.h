#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kit/admin_answer.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/base/stand_in.h"
#include "platform/drives/host_roots.h"
#include "platform/files/file_times.h"

namespace talvo::test {

// Every folder the cleaners take from the environment lies in a fresh folder
// of the test: home, data folders, TEMP (TMP unset), TMPDIR, the cache folder. WINDIR and
// PROGRAMDATA are unset, the system programs are the stand-ins, and the
// process is not an administrator unless a test says so. Nothing of the
// user's is ever reached. The wall clock the cleaners read stands a month
// ahead of the system's, so that every file a test makes is old unless the
// test makes it fresh (no file's status-change time can be set back). The
// host's root folder, where the system rows lie, is the test folder's "host".
class CleanerTest : public testing::Test {
 protected:
  CleanerTest();

  std::filesystem::path at(std::string_view relative) const { return root / relative; }
  std::filesystem::path temp() const { return at("temp"); }

  // Makes the administrator test answer true.
  void be_administrator();

  // The moment the cleaners take for now.
  platform::WallNanos now() const { return now_; }
  // Sets the modification and access times of the entry (a link's own) to
  // `age` before now().
  void set_age(const std::filesystem::path& path, std::chrono::nanoseconds age) const;

  TempFolder root;
  TempFolder outside;  // what links lead to; nothing may touch it
  Standin standin;

 private:
  std::optional<ScopedAdminAnswer> admin_{std::in_place, false};
  platform::WallNanos now_;
  platform::ScopedStandIn<platform::WallClock> clock_;
  platform::ScopedStandIn<platform::HostRootFolder> host_root_;
  // For the test program started as the cleaner's worker (worker_main.cpp).
  ScopedEnvironment worker_host_root_{"TALVO_TEST_WORKER_HOST_ROOT", at("host").string()};
  ScopedEnvironment home_{"HOME", at("home").string()};
  ScopedEnvironment local_{"LOCALAPPDATA", at("local").string()};
  ScopedEnvironment data_{"XDG_DATA_HOME", at("data").string()};
  ScopedEnvironment temp_{"TEMP", at("temp").string()};
  ScopedEnvironment tmp_{"TMP", std::nullopt};
  ScopedEnvironment tmpdir_{"TMPDIR", at("tmpdir").string()};
  ScopedEnvironment cache_{"XDG_CACHE_HOME", at("cache").string()};
  ScopedEnvironment windir_{"WINDIR", std::nullopt};
  ScopedEnvironment program_data_{"PROGRAMDATA", std::nullopt};
};

// A host root folder at a fixture tree.
class HostRootAt final : public platform::HostRootFolder {
 public:
  explicit HostRootAt(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path path() override { return root_; }

 private:
  std::filesystem::path root_;
};

// A clock standing that far ahead of the system's; a month ahead for the
// cleaners' worker started by a test.
std::shared_ptr<platform::WallClock> clock_ahead(std::chrono::nanoseconds ahead);
std::shared_ptr<platform::WallClock> month_ahead_clock();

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
