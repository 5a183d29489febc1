#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo::test {

// A folder that stands for the machine's drives while the fixture lives: each
// drive is a folder tree with its attributes, as the volume layer's fixture
// backend reads them.
class DriveFixture {
 public:
  DriveFixture();

  // Plugs in a drive (attribute lines "key=value", one a line) and answers
  // its mount point; a drive that is there already gets the new attributes.
  std::string plug(std::string_view name, std::string_view attributes);
  void unplug(std::string_view name);
  std::filesystem::path root(std::string_view name) const;

 private:
  TempFolder folder_;
  ScopedEnvironment variable_;
};

// A USB key of 16 GB with the label "PHOTOS", writable.
inline constexpr std::string_view kUsbKey =
    "removable=1\nopens=1\nbus=usb\nlabel=PHOTOS\nfs=vfat\ntotal=16008609792\nfree=8000000000\n";

}  // namespace talvo::test
