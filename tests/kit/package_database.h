#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// Sets where the scans look up the installed packages, and back to dpkg's own
// database when it goes.
class ScopedPackageDatabase {
 public:
  explicit ScopedPackageDatabase(const std::filesystem::path& database);
  ScopedPackageDatabase(const ScopedPackageDatabase&) = delete;
  ScopedPackageDatabase& operator=(const ScopedPackageDatabase&) = delete;
  ~ScopedPackageDatabase();
};

}  // namespace talvo::test
