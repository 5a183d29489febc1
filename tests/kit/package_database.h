#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/stand_in.h"
#include "platform/system/dpkg_package_files.h"

namespace talvo::test {

// The MD5 of some bytes, in lower-case hexadecimal.
std::string md5_hex(std::string_view bytes);

// One installed package of a fixture database: its files and conffiles, and
// the MD5 that its md5sums record for a file where that is not the MD5 of
// the file's content now (a file changed since, another package's file at
// that path).
struct FixturePackage {
  std::string name;
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> conffiles = {};
  std::map<std::filesystem::path, std::string> md5sums = {};
};

// A diversion as dpkg records it: `from` moved to `to`, for `package`.
struct FixtureDiversion {
  std::filesystem::path from;
  std::filesystem::path to;
  std::string package;
};

// A dpkg database in `database`, as dpkg keeps it: each package in status
// with its conffiles, its file list in info/<package>.list and the others'
// sums in info/<package>.md5sums; the diversions in diversions.
void write_package_database(const std::filesystem::path& database,
                            const std::vector<FixturePackage>& packages,
                            const std::vector<FixtureDiversion>& diversions = {});

// The same with one package, whose files' sums are those of their content.
void write_package_database(const std::filesystem::path& database, std::string_view package,
                            const std::vector<std::filesystem::path>& files,
                            const std::vector<std::filesystem::path>& conffiles = {});

// A package installed since: its list and sums in info/ (status is left as
// it is, as the package's own lines are not read from it).
void add_package_files(const std::filesystem::path& database, const FixturePackage& package);

// Puts the database at `database` in place of dpkg's own, where the scans look
// up the installed packages, for the life of the object.
class ScopedPackageDatabase {
 public:
  explicit ScopedPackageDatabase(const std::filesystem::path& database);

 private:
  platform::ScopedStandIn<platform::PackageDatabase> stand_in_;
};

}  // namespace talvo::test
