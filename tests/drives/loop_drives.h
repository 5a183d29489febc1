#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/admin_answer.h"
#include "kit/loop_disk.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "store/history.h"

namespace talvo::test {

// Drives made of loop devices, mounted in folders of the case. The cases run
// in a private mount namespace (the program's WRAPPER), as root.
class LoopDrives : public testing::Test {
 protected:
  void SetUp() override { history_clear(); }

  // A drive mounted at the folder `name`. None where this machine has no
  // loop device or cannot mount that file system (the case is then marked
  // skipped) or where making it failed (the case fails).
  LoopDisk* make(const std::string& name, LoopDiskShape shape = {}) {
    auto disk = LoopDisk::create((folder_ / name).native(), std::move(shape));
    if (!disk) {
      const bool unable = disk.error().starts_with("losetup") ||
                          disk.error().find("unknown filesystem type") != std::string::npos;
      if (unable) {
        [&] { GTEST_SKIP() << disk.error(); }();
      } else {
        ADD_FAILURE() << disk.error();
      }
      return nullptr;
    }
    disks_.push_back(std::move(*disk));
    return disks_.back().get();
  }

  void as_admin(bool admin) {
    admin_.reset();
    admin_.emplace(admin);
  }

  static bool can_write(const std::string& mount_point) {
    std::ofstream file(mount_point + "/written.txt");
    file << "x";
    file.close();
    return !file.fail();
  }

  // The kernel's read-only flag of a block device.
  static std::string read_only_flag(const std::string& device) {
    return run_shell("blockdev --getro " + device).value_or("?");
  }

  TempFolder folder_;  // outlives the drives mounted in it
  std::vector<std::unique_ptr<LoopDisk>> disks_;
  Standin standin_;
  std::optional<ScopedAdminAnswer> admin_;
};

}  // namespace talvo::test
