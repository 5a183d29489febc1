#include "platform/system/dpkg_package_files.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/base/stand_in.h"
#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"
#include "platform/system/dpkg_package_index.h"

namespace talvo::platform {

namespace {

class DpkgDatabase final : public PackageDatabase {
 public:
  std::filesystem::path root() override { return std::string(kDpkgDatabase); }
};

}  // namespace

std::shared_ptr<PackageDatabase> PackageDatabase::host() {
  return std::make_shared<DpkgDatabase>();
}

std::filesystem::path package_database() {
  return in_place<PackageDatabase>()->root();
}
namespace {

constexpr std::size_t kMd5Length = 32;
constexpr std::size_t kSumsCap = 64 * 1024 * 1024;

bool is_md5(std::string_view text) {
  return text.size() == kMd5Length &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Where the owners of a path are found: the path itself, or, for the place a
// diversion moved a package's file to, the path that package installs it at
// (the diverting package's own file stands at that one).
struct OwnedPath {
  std::string listed;
  std::optional<std::string> only;     // the diverting package alone owns it
  std::optional<std::string> without;  // every owner but the diverting one
};

OwnedPath owned_path(const PackageIndex& index, const std::string& path) {
  for (const PackageDiversion& diversion : index.diversions) {
    if (diversion.to == path)
      return {.listed = diversion.from, .only = {}, .without = diversion.package};
  }
  for (const PackageDiversion& diversion : index.diversions) {
    if (diversion.from == path) return {.listed = path, .only = diversion.package, .without = {}};
  }
  return {.listed = path, .only = {}, .without = {}};
}

std::string bare_name(std::string_view package) {
  return std::string(package.substr(0, package.find(':')));
}

// The MD5 one package recorded of `path`: its md5sums, else its conffiles.
std::expected<std::optional<std::string>, std::string> recorded_md5(const PackageIndex& index,
                                                                    const std::string& package,
                                                                    const std::string& path) {
  const std::filesystem::path sums_path = index.database / "info" / (package + ".md5sums");
  const std::expected<std::optional<std::string>, ReadFailure> sums =
      read_file_if_present(sums_path, {.cap = kSumsCap});
  if (!sums) return std::unexpected(sums_path.string() + " : " + sums.error().text);
  if (*sums) {
    if (std::optional<std::string> md5 = md5_in_sums(**sums, path)) return md5;
  }
  const auto conffiles = index.conffiles.find(bare_name(package));
  if (conffiles == index.conffiles.end()) return std::optional<std::string>{};
  return md5_in_conffiles(conffiles->second, path);
}

std::expected<std::optional<PackageFileRecord>, std::string> record_in_index(
    const PackageIndex& index, const std::string& path) {
  const OwnedPath owned = owned_path(index, path);
  std::expected<std::vector<std::uint32_t>, std::string> owners =
      packages_listing(index, owned.listed);
  if (!owners) return std::unexpected(std::move(owners.error()));
  for (const std::uint32_t number : *owners) {
    const std::string& package = index.packages[number];
    if (owned.only && bare_name(package) != bare_name(*owned.only)) continue;
    if (owned.without && bare_name(package) == bare_name(*owned.without)) continue;
    std::expected<std::optional<std::string>, std::string> md5 =
        recorded_md5(index, package, owned.listed);
    if (!md5) return std::unexpected(std::move(md5.error()));
    if (*md5) return PackageFileRecord{.package = package, .md5 = std::move(**md5)};
  }
  return std::optional<PackageFileRecord>{};
}

// The top folders that Debian's merged /usr makes links into /usr.
constexpr std::string_view kMergedTops[] = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

bool is_merged(std::string_view top) {
  const std::filesystem::path link = "/" + std::string(top);
  std::error_code error;
  if (!std::filesystem::is_symlink(link, error)) return false;
  const std::filesystem::path target = std::filesystem::canonical(link, error);
  return !error && target == std::filesystem::path("/usr") / top;
}

// The path, then the other name of it where /bin, /sbin or /lib* is a link
// into /usr: dpkg knows each file by the one its package shipped it at.
std::vector<std::string> known_paths(const std::filesystem::path& path) {
  const std::string text = path.string();
  std::vector<std::string> paths = {text};
  for (const std::string_view top : kMergedTops) {
    const std::string bare = fmt::format("/{}/", top);
    const std::string under_usr = fmt::format("/usr/{}/", top);
    if (text.starts_with(under_usr) && is_merged(top)) {
      paths.push_back(bare + text.substr(under_usr.size()));
    } else if (text.starts_with(bare) && is_merged(top)) {
      paths.push_back(under_usr + text.substr(bare.size()));
    }
  }
  return paths;
}

}  // namespace

std::optional<std::string> md5_in_sums(std::string_view md5sums, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  const std::string_view relative = path.substr(1);
  for (const std::string_view line : text_lines(md5sums)) {
    // Two blanks between the sum and the path, as md5sum writes them.
    if (line.size() < kMd5Length + 2 || line.substr(kMd5Length, 2) != "  ") continue;
    if (line.substr(kMd5Length + 2) == relative && is_md5(line.substr(0, kMd5Length))) {
      return std::string(line.substr(0, kMd5Length));
    }
  }
  return std::nullopt;
}

std::optional<std::string> md5_in_conffiles(std::string_view conffiles, std::string_view path) {
  for (std::string_view line : text_lines(conffiles)) {
    line = trim_blanks(line);
    // " /path md5" with maybe " obsolete" or " remove-on-upgrade" after it.
    if (!line.starts_with(path) || line.size() <= path.size() || line[path.size()] != ' ') {
      continue;
    }
    const std::vector<std::string_view> rest = split_blanks(line.substr(path.size()));
    if (!rest.empty() && is_md5(rest[0])) return std::string(rest[0]);
  }
  return std::nullopt;
}

std::expected<std::optional<PackageFileRecord>, std::string> package_file_record(
    const std::filesystem::path& path, const std::filesystem::path& database) {
  const std::expected<std::shared_ptr<const PackageIndex>, std::string> index =
      current_package_index(database);
  if (!index) return std::unexpected(index.error());
  for (const std::string& known : known_paths(path)) {
    std::expected<std::optional<PackageFileRecord>, std::string> record =
        record_in_index(**index, known);
    if (!record || *record) return record;
  }
  return std::optional<PackageFileRecord>{};
}

}  // namespace talvo::platform
