#include "platform/system/dpkg_package_index.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/file_read.h"
#include "platform/files/folder_listing.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Far above dpkg's own files on a full desktop (status is a few MiB).
constexpr std::size_t kDatabaseFileCap = 256 * 1024 * 1024;

std::expected<std::string, std::string> read_database_file(const fs::path& path) {
  std::expected<std::string, ReadFailure> text = read_file(path, {.cap = kDatabaseFileCap});
  if (!text) return std::unexpected(fmt::format("{} : {}", path.string(), text.error().text));
  return std::move(*text);
}

// The "Conffiles:" lines of each stanza of status, by the bare package name.
void add_conffiles(std::string_view status, PackageIndex& index) {
  std::string package;
  bool in_conffiles = false;
  for (const std::string_view line : text_lines(status)) {
    // A blank line ends a stanza, so continuation lines of the next package are never filed under
    // the previous name.
    if (line.empty()) {
      package.clear();
      in_conffiles = false;
    } else if (line.starts_with("Package:")) {
      package = std::string(trim_blanks(line.substr(8)));
    } else if (line.starts_with(' ') && in_conffiles && !package.empty()) {
      // The lines keep their leading blank; md5_in_conffiles trims each line before matching it.
      std::string& block = index.conffiles[package];
      block += line;
      block += '\n';
    } else {
      // Any other field line ends the Conffiles field, so a later indented line, such as a
      // Description continuation, is not taken as a conffile.
      in_conffiles = line.starts_with("Conffiles:");
    }
  }
}

std::uint64_t path_hash(std::string_view path) {
  return std::hash<std::string_view>{}(path);
}

// A list's lines that name a path.
bool is_listed_path(std::string_view line) {
  return line.size() >= 2 && line.front() == '/';
}

void add_list(std::string_view package, std::string_view list, PackageIndex& index) {
  // Taken before emplace_back, so index.packages[number] is this package.
  const auto number = static_cast<std::uint32_t>(index.packages.size());
  index.packages.emplace_back(package);
  for (const std::string_view line : text_lines(list)) {
    // Only the hash is kept; the path text is dropped, which is why packages_listing reads the
    // list again to confirm.
    if (is_listed_path(line)) index.listed.push_back({path_hash(line), number});
  }
}

std::filesystem::path list_path(const PackageIndex& index, std::uint32_t package) {
  return index.database / "info" / (index.packages[package] + ".list");
}

// A package removed since the index was read owns nothing any more.
std::expected<bool, std::string> list_holds(const PackageIndex& index, std::uint32_t package,
                                            std::string_view path) {
  const fs::path list = list_path(index, package);
  const std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(list, {.cap = kDatabaseFileCap});
  if (!text) return std::unexpected(fmt::format("{} : {}", list.string(), text.error().text));
  // A missing list means the package is gone since the build: no owner, not a failure.
  if (!*text) return false;
  for (const std::string_view line : text_lines(**text)) {
    if (line == path) return true;
  }
  return false;
}

std::expected<void, std::string> add_lists(const fs::path& info, PackageIndex& index) {
  const auto entries = list_folder(info);
  if (!entries)
    return std::unexpected(fmt::format("{} : {}", info.string(), os_error_text(entries.error())));
  for (const FolderEntry& entry : *entries) {
    const std::string_view name = entry.name;
    // A file named just ".list" is skipped, since it would give an empty package name.
    if (!name.ends_with(".list") || name.size() <= 5) continue;
    std::expected<std::string, std::string> list = read_database_file(info / entry.name);
    // A package removed while we read: it owns nothing any more.
    if (!list) continue;
    // "libc6:amd64.list" gives the package "libc6:amd64".
    add_list(name.substr(0, name.size() - 5), *list, index);
  }
  return {};
}

// What tells a changed database: the times and sizes of its three parts.
struct DatabaseMark {
  fs::file_time_type status_time;
  std::uintmax_t status_size = 0;
  fs::file_time_type info_time;
  fs::file_time_type diversions_time;
  bool operator==(const DatabaseMark&) const = default;
};

// Errors are ignored: a missing part gets the library's error value for its time or size, and that
// value compares equal from one call to the next.
DatabaseMark mark_of(const fs::path& database) {
  std::error_code error;
  DatabaseMark mark;
  mark.status_time = fs::last_write_time(database / "status", error);
  mark.status_size = fs::file_size(database / "status", error);
  mark.info_time = fs::last_write_time(database / "info", error);
  mark.diversions_time = fs::last_write_time(database / "diversions", error);
  return mark;
}

struct IndexCache {
  std::mutex mutex;  // held through a build: later callers wait for it
  fs::path database;
  DatabaseMark mark;
  std::shared_ptr<const PackageIndex> index;
};

IndexCache& index_cache() {
  // Allocated once and never deleted.
  static auto* const cache = new IndexCache;
  return *cache;
}

}  // namespace

std::vector<PackageDiversion> parse_diversions(std::string_view text) {
  std::vector<PackageDiversion> diversions;
  const std::vector<std::string_view> lines = text_lines(text);
  // Seven lines give two triplets (i = 0 and 3); the seventh line is dropped.
  for (std::size_t i = 0; i + 3 <= lines.size(); i += 3) {
    diversions.push_back({.from = std::string(lines[i]),
                          .to = std::string(lines[i + 1]),
                          .package = std::string(lines[i + 2])});
  }
  return diversions;
}

std::expected<std::vector<std::uint32_t>, std::string> packages_listing(const PackageIndex& index,
                                                                        std::string_view path) {
  const std::uint64_t hash = path_hash(path);
  // Package numbers start at 0, so this lands on the first entry with this hash.
  const auto first = std::ranges::lower_bound(index.listed, ListedPath{hash, 0});
  std::vector<std::uint32_t> packages;
  for (auto at = first; at != index.listed.end() && at->hash == hash; ++at) {
    // Each package once, though its list may name a path twice.
    if (!packages.empty() && packages.back() == at->package) continue;
    const std::expected<bool, std::string> holds = list_holds(index, at->package, path);
    if (!holds) return std::unexpected(holds.error());
    if (*holds) packages.push_back(at->package);
  }
  return packages;
}

std::expected<PackageIndex, std::string> build_package_index(const fs::path& database) {
  PackageIndex index;
  index.database = database;
  std::expected<std::string, std::string> status = read_database_file(database / "status");
  if (!status) return std::unexpected(std::move(status.error()));
  add_conffiles(*status, index);
  if (auto added = add_lists(database / "info", index); !added) {
    return std::unexpected(std::move(added.error()));
  }
  // packages_listing's lower_bound needs this order.
  std::ranges::sort(index.listed);
  index.listed.shrink_to_fit();
  const std::expected<std::optional<std::string>, ReadFailure> diversions =
      read_file_if_present(database / "diversions", {.cap = kDatabaseFileCap});
  if (!diversions) {
    return std::unexpected(
        fmt::format("{} : {}", (database / "diversions").string(), diversions.error().text));
  }
  // An absent diversions file means no diversions.
  if (*diversions) index.diversions = parse_diversions(**diversions);
  return index;
}

std::expected<std::shared_ptr<const PackageIndex>, std::string> current_package_index(
    const fs::path& database) {
  IndexCache& cache = index_cache();
  const std::lock_guard lock(cache.mutex);
  // The mark is taken before the build, so a change made during the build gives a different mark
  // on the next call and another build.
  const DatabaseMark mark = mark_of(database);
  // One cache serves every database path, hence the check of the path as well.
  if (cache.index && cache.database == database && cache.mark == mark) return cache.index;
  std::expected<PackageIndex, std::string> built = build_package_index(database);
  if (!built) return std::unexpected("index des paquets impossible à lire : " + built.error());
  cache.database = database;
  cache.mark = mark;
  // Callers that still hold the previous index keep it alive after this replaces it.
  cache.index = std::make_shared<const PackageIndex>(std::move(*built));
  return cache.index;
}

}  // namespace talvo::platform
