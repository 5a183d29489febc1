#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talvo::platform {

// One diversion of dpkg's `diversions` file: the file a package installs at
// `from` lies at `to`, unless it is the diverting package's own.
struct PackageDiversion {
  std::string from;
  std::string to;
  std::string package;  // ":" for a local diversion
};

// One path of a package's list, kept as the hash of the path.
struct ListedPath {
  std::uint64_t hash = 0;
  std::uint32_t package = 0;

  auto operator<=>(const ListedPath&) const = default;
};

// Which installed package owns which path, read from a dpkg database once:
// each package's `info/<package>.list`, the diversions, and the conffiles of
// `status`. The paths are kept as sorted hashes, a few bytes each: a package
// whose hash matches owns the path when its list, read again, holds it. The
// MD5 sums are read when a package is asked about.
struct PackageIndex {
  std::filesystem::path database;
  std::vector<std::string> packages;  // as dpkg names them ("libc6:amd64")
  std::vector<ListedPath> listed;     // sorted
  // The Conffiles lines of status, by package name without its architecture.
  std::unordered_map<std::string, std::string> conffiles;
  std::vector<PackageDiversion> diversions;
};

// The packages whose lists hold `path`, in the order dpkg's database lists
// them; fails when a list that may hold it cannot be read.
std::expected<std::vector<std::uint32_t>, std::string> packages_listing(const PackageIndex& index,
                                                                        std::string_view path);

// The triplets of a `diversions` text; a last incomplete one is left out.
std::vector<PackageDiversion> parse_diversions(std::string_view text);

// Reads the whole index of the database at `database`; fails with the reason
// when `status` or `info/` cannot be read.
std::expected<PackageIndex, std::string> build_package_index(const std::filesystem::path& database);

// The index of `database`, built at the first need and built again when the
// database changed since (the times of `status`, `info/` and `diversions`).
// Callers that come while it is built wait for the one build.
std::expected<std::shared_ptr<const PackageIndex>, std::string> current_package_index(
    const std::filesystem::path& database);

}  // namespace talvo::platform
