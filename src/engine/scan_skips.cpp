/*
 * Decides which walked folders and files a scan leaves out. Folders are matched by name against a
 * fixed list, whatever their letter case. Files are left out by exclusions, by build-artefact
 * extensions, by any path component named like a listed folder, or by lying inside the running
 * program's folder. Each public filter has two overloads that differ only in where the exclusion
 * test comes from: the current settings through is_excluded, or a prepared ExclusionMatcher. Both
 * feed one template that takes the test as a callable. Every name comparison goes through
 * lower_case_in.
 */
#include "engine/scan_skips.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"
#include "store/settings.h"

namespace talvo {
namespace {

// Entries are written in lower case because names are lowered before the comparison. Any entry
// longer than kLongestAsciiName could never match an ASCII name, so that constant must grow with
// the list.
constexpr std::array<std::string_view, 18> kSkippedFolders = {
    ".git", ".svn",  ".hg",    ".vs",          ".idea",       ".venv",
    "venv", ".next", ".nuxt",  ".cargo",       ".rustup",     ".gradle",
    "obj",  "build", "target", "node_modules", "__pycache__", "$recycle.bin",
};

// Compared with the text after the last dot of the file name, lowered, so "x.PDB" matches "pdb".
constexpr std::array<std::string_view, 13> kSkippedExtensions = {
    "d", "o", "pdb", "obj", "ilk", "exp", "yar", "yara", "rlib", "rmeta", "rcgu", "iobj", "ipdb",
};

// Longer than any listed name, even once lower-cased.
constexpr std::size_t kLongestAsciiName = 12;

// The listed entry equal to the text.
template <std::size_t N>
std::optional<std::string_view> listed(const std::array<std::string_view, N>& list,
                                       std::string_view text) {
  // A linear search. The returned view points into the static list, never into `text`, so it stays
  // valid after a lowered temporary is gone.
  const auto found = std::find(list.begin(), list.end(), text);
  if (found == list.end()) return std::nullopt;
  return *found;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Unicode lower case compared with the list; the usual ASCII name is lowered
// in place without a trip through ICU.
template <std::size_t N>
std::optional<std::string_view> lower_case_in(const std::array<std::string_view, N>& list,
                                              std::string_view text) {
  // Non-ASCII text goes through Unicode lowering into a temporary string. The view returned still
  // points into the list.
  if (!is_ascii(text)) return listed(list, platform::to_lower_unicode(text));
  // An ASCII name longer than the buffer cannot equal any entry, and it would not fit in
  // `lowered`.
  if (text.size() > kLongestAsciiName) return std::nullopt;
  std::array<char, kLongestAsciiName> lowered{};
  // Only A to Z are changed; every other byte is copied as it is.
  std::transform(text.begin(), text.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return listed(list, std::string_view(lowered.data(), text.size()));
}

std::optional<std::string_view> skipped_name(std::string_view name) {
  // A name that is not valid UTF-8 never matches, so a folder with such a name is walked.
  if (!platform::is_valid_utf8(name)) return std::nullopt;
  return lower_case_in(kSkippedFolders, name);
}

}  // namespace

// The list is copied in its lower-case spelling, not in the case found on disk.
std::vector<std::string> skipped_folder_names() {
  return {kSkippedFolders.begin(), kSkippedFolders.end()};
}

namespace {

bool is_skipped_name(std::string_view name) {
  return skipped_name(name).has_value();
}

// The next non-empty component, "/" being the only separator.
std::optional<std::string_view> next_component(std::string_view& rest) {
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  // find returns npos when no slash remains, and min turns that into the rest's length. For "a/b",
  // the component is "a" and rest becomes "/b".
  const std::size_t end = std::min(rest.find('/'), rest.size());
  const std::string_view component = rest.substr(0, end);
  rest.remove_prefix(end);
  return component;
}

std::optional<std::string_view> next_named_component(std::string_view& rest) {
  std::optional<std::string_view> component = next_component(rest);
  while (component == ".") component = next_component(rest);
  return component;
}

// Component by component from the left, as written.
bool lies_inside(std::string_view path, std::string_view folder) {
  // An absolute path never lies inside a relative folder, nor the reverse.
  if (path.starts_with('/') != folder.starts_with('/')) return false;
  // Every component of the folder must match in order. For folder "/opt/app", the path
  // "/opt/app/x" is inside, but "/opt/application" is not. A folder with no components, such as
  // "/", takes in every absolute path.
  while (std::optional<std::string_view> wanted = next_named_component(folder)) {
    if (next_named_component(path) != wanted) return false;
  }
  return true;
}

const std::optional<std::string>& executable_folder() {
  // Worked out on the first call and kept for the process. When the program's path cannot be
  // found, no file is left out for this reason.
  static const std::optional<std::string> folder = []() -> std::optional<std::string> {
    const std::optional<std::filesystem::path> executable = platform::executable_path();
    if (!executable) return std::nullopt;
    return executable->parent_path().native();
  }();
  return folder;
}

bool has_skipped_extension(std::string_view path) {
  // When there is no slash, rfind returns npos and npos + 1 wraps to 0, so the whole path is the
  // name. For "a/b.O" the name is "b.O".
  const std::string_view name = path.substr(std::min(path.rfind('/') + 1, path.size()));
  const std::size_t dot = name.rfind('.');
  // A name with no dot has no extension. A name whose only dot is first, such as ".obj", has none
  // either.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return platform::is_valid_utf8(extension) &&
         lower_case_in(kSkippedExtensions, extension).has_value();
}

bool has_skipped_component(std::string_view path) {
  // The file's own name counts too, so both "src/build/x.c" and a file named "target" are left
  // out.
  while (std::optional<std::string_view> component = next_component(path)) {
    if (is_skipped_name(*component)) return true;
  }
  return false;
}

template <typename Excluded>
bool is_left_out_folder(const platform::WalkEntry& entry, Excluded excluded) {
  // Only folders are left out here; files and links reach should_skip_file instead.
  if (!entry.is_folder()) return false;
  if (is_skipped_name(entry.name)) return true;
  return excluded(entry.path);
}

template <typename Excluded>
bool is_left_out_file(std::string_view path, Excluded excluded) {
  // The exclusion test comes first, then the checks that need no settings, and last the comparison
  // with the program's folder.
  if (excluded(path)) return true;
  if (has_skipped_extension(path) || has_skipped_component(path)) return true;
  const std::optional<std::string>& folder = executable_folder();
  return folder && lies_inside(path, *folder);
}

}  // namespace

bool walk_filter(const platform::WalkEntry& entry) {
  // Asked of the current settings in place: a copy of a long exclusion list
  // per entry would cost more than the walk.
  return is_left_out_folder(entry, [](std::string_view path) { return is_excluded(path); });
}

bool walk_filter(const platform::WalkEntry& entry, const ExclusionMatcher& exclusions) {
  return is_left_out_folder(
      entry, [&exclusions](std::string_view path) { return exclusions.excludes(path); });
}

bool should_skip_file(std::string_view path) {
  return is_left_out_file(path, [](std::string_view file) { return is_excluded(file); });
}

bool should_skip_file(std::string_view path, const ExclusionMatcher& exclusions) {
  return is_left_out_file(
      path, [&exclusions](std::string_view file) { return exclusions.excludes(file); });
}

// The same name test as the walk filter, but it returns the list's entry: a folder named "Build"
// gives "build".
std::optional<std::string_view> skipped_folder_kind(const platform::WalkEntry& entry) {
  if (!entry.is_folder()) return std::nullopt;
  return skipped_name(entry.name);
}

}  // namespace talvo
