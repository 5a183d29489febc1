#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/stand_in.h"
#include "platform/system/dpkg_package_files.h"

namespace talvo::test {

// The MD5 of some bytes, in lower-case hexadecimal.
std::string md5_hex(std::string_view bytes);

// A dpkg database in `database` with one installed package, as dpkg keeps
// it: the package in status with its conffiles, its file list in
// info/<package>.list and the others' sums in info/<package>.md5sums. Each
// file's MD5 is that of its content now.
void write_package_database(const std::filesystem::path& database, std::string_view package,
                            const std::vector<std::filesystem::path>& files,
                            const std::vector<std::filesystem::path>& conffiles = {});

// Puts the database at `database` in place of dpkg's own, where the scans look
// up the installed packages, for the life of the object.
class ScopedPackageDatabase {
 public:
  explicit ScopedPackageDatabase(const std::filesystem::path& database);

 private:
  platform::ScopedStandIn<platform::PackageDatabase> stand_in_;
};

}  // namespace talvo::test
