#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// Where dpkg keeps its database of installed packages.
inline constexpr std::string_view kDpkgDatabase = "/var/lib/dpkg";

// The database the scans look packages up in: dpkg's own on the host. Tests
// put a fixture's in place with a ScopedStandIn.
class PackageDatabase {
 public:
  virtual ~PackageDatabase() = default;
  static std::shared_ptr<PackageDatabase> host();
  virtual std::filesystem::path root() = 0;
};

// Through the database in place.
std::filesystem::path package_database();

// What an installed package recorded of one of its files.
struct PackageFileRecord {
  std::string package;  // as dpkg names it ("libc6:amd64")
  std::string md5;      // lower-case hexadecimal
  bool operator==(const PackageFileRecord&) const = default;
};

// The MD5 of `path` in a package's md5sums text ("<md5>  <path without its
// leading slash>") or in its Conffiles field (" /path <md5>[ flag]"); none
// when the package recorded none for it.
std::optional<std::string> md5_in_sums(std::string_view md5sums, std::string_view path);
std::optional<std::string> md5_in_conffiles(std::string_view conffiles, std::string_view path);

// The record of the installed package that owns the file, from the index of
// the database at `database` (see current_package_index): the file's path as
// given, its other name where /bin, /sbin or /lib* is a link into /usr (either
// way), or the path a diversion moved it from. None when no package owns it
// or none recorded its MD5; fails when the database cannot be read.
std::expected<std::optional<PackageFileRecord>, std::string> package_file_record(
    const std::filesystem::path& path, const std::filesystem::path& database);

}  // namespace talvo::platform
