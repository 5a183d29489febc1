#include "drive_fixture.h"

#include <fstream>

namespace talvo::test {

namespace fs = std::filesystem;

DriveFixture::DriveFixture() : variable_("TALVO_VOLUME_FIXTURE", folder_.path().string()) {}

std::string DriveFixture::plug(std::string_view name, std::string_view attributes) {
  const fs::path drive = folder_ / name;
  fs::create_directories(drive / "root");
  // Written aside and renamed, so a reader never sees half of it.
  const fs::path staged = drive / "volume.new";
  std::ofstream(staged, std::ios::binary) << attributes;
  fs::rename(staged, drive / "volume");
  return (drive / "root").string();
}

void DriveFixture::unplug(std::string_view name) {
  fs::remove_all(folder_ / name);
}

fs::path DriveFixture::root(std::string_view name) const {
  return folder_ / name / "root";
}

}  // namespace talvo::test
