#include "platform/system/dpkg_package_files.h"

#include <chrono>
#include <system_error>

#include "platform/base/stand_in.h"
#include "platform/proc/proc_text.h"
#include "platform/run/process_runner.h"
#include "platform/system/dpkg_verify.h"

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

constexpr std::chrono::seconds kQueryTimeLimit{120};
constexpr std::size_t kMd5Length = 32;

bool is_md5(std::string_view text) {
  return text.size() == kMd5Length &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// dpkg-query takes a path with wildcard characters for a pattern: escaped,
// they stand for themselves.
std::string exact_pattern(std::string_view path) {
  std::string pattern;
  for (const char c : path) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::expected<ProcessOutput, std::string> dpkg_query(const std::filesystem::path& database,
                                                     std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--admindir=" + database.string());
  std::expected<ProcessOutput, std::string> ran =
      run_system_program("dpkg-query", arguments, kQueryTimeLimit);
  if (!ran) return std::unexpected("dpkg-query : " + ran.error());
  return ran;
}

// The owners of one path; dpkg-query ends with 1 when nothing owns it.
std::expected<std::vector<std::string>, std::string> owners_of(
    const std::string& path, const std::filesystem::path& database) {
  std::expected<ProcessOutput, std::string> ran = dpkg_query(database, {"-S", exact_pattern(path)});
  if (!ran) return std::unexpected(ran.error());
  if (ran->exit_code == 1) return std::vector<std::string>{};
  if (ran->exit_code != 0) return std::unexpected("dpkg-query : " + dpkg_failure_text(*ran));
  return parse_owners(ran->standard_output, path);
}

// The recorded MD5 of the path in one package: its md5sums, else its
// conffiles. A package without md5sums makes dpkg-query fail: none.
std::expected<std::optional<std::string>, std::string> recorded_md5(
    const std::string& package, const std::string& path, const std::filesystem::path& database) {
  std::expected<ProcessOutput, std::string> sums =
      dpkg_query(database, {"--control-show", package, "md5sums"});
  if (!sums) return std::unexpected(sums.error());
  if (sums->exit_code == 0) {
    if (std::optional<std::string> md5 = md5_in_sums(sums->standard_output, path)) return md5;
  }
  std::expected<ProcessOutput, std::string> conffiles =
      dpkg_query(database, {"-W", "-f=${Conffiles}\\n", package});
  if (!conffiles) return std::unexpected(conffiles.error());
  if (conffiles->exit_code != 0) return std::optional<std::string>{};
  return md5_in_conffiles(conffiles->standard_output, path);
}

// The path, then the one dpkg knows it by where /bin, /sbin or /lib* is a
// link into /usr (Debian's merged /usr).
std::vector<std::string> known_paths(const std::filesystem::path& path) {
  std::vector<std::string> paths = {path.string()};
  const std::string text = path.string();
  const std::string_view usr = "/usr/";
  if (!text.starts_with(usr)) return paths;
  const std::size_t slash = text.find('/', usr.size());
  if (slash == std::string::npos) return paths;
  const std::string top = "/" + text.substr(usr.size(), slash - usr.size());
  std::error_code error;
  if (!std::filesystem::is_symlink(top, error)) return paths;
  if (std::filesystem::canonical(top, error) != text.substr(0, slash) || error) return paths;
  paths.push_back(top + text.substr(slash));
  return paths;
}

}  // namespace

std::vector<std::string> parse_owners(std::string_view output, std::string_view path) {
  std::vector<std::string> owners;
  for (const std::string_view line : text_lines(output)) {
    if (line.starts_with("diversion by ") || line.starts_with("local diversion ")) continue;
    if (line.size() <= path.size() + 2 || !line.ends_with(path)) continue;
    const std::string_view head = line.substr(0, line.size() - path.size());
    if (!head.ends_with(": ")) continue;
    for (const std::string_view owner : split_list(head.substr(0, head.size() - 2), ',')) {
      const std::string_view name = trim_blanks(owner);
      if (!name.empty()) owners.emplace_back(name);
    }
  }
  return owners;
}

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
  for (const std::string& known : known_paths(path)) {
    std::expected<std::vector<std::string>, std::string> owners = owners_of(known, database);
    if (!owners) return std::unexpected(owners.error());
    for (const std::string& owner : *owners) {
      std::expected<std::optional<std::string>, std::string> md5 =
          recorded_md5(owner, known, database);
      if (!md5) return std::unexpected(md5.error());
      if (*md5) return PackageFileRecord{.package = owner, .md5 = std::move(**md5)};
    }
  }
  return std::optional<PackageFileRecord>{};
}

}  // namespace talvo::platform
