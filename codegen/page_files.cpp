/*
 * Gathers the files of built page folders, names script and style files after their contents, and
 * checks that the set is complete. collect_page_files reads every visible file into a PageFile
 * with a "/"-rooted, forward-slash path and sorts the list. apply_content_hashed_names then
 * renames each unhashed .js and .css file and rewrites its quoted references inside /index.html.
 * check_page_set runs last on the renamed list. Content hashes come from path_hashes with a fixed
 * seed of 0, so the same bytes always give the same name.
 */
#include "page_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "context/asset_hash.h"

namespace talvo::codegen {
namespace {

namespace fs = std::filesystem;

// kHashLength is the length of content_hash's output and of the suffix has_content_hash accepts.
// Eight characters of six bits each carry 48 bits.
constexpr std::string_view kPage = "/index.html";
constexpr std::string_view kFavicon = "/favicon.svg";
constexpr std::size_t kHashLength = 8;
constexpr std::string_view kKnownExtensions[] = {".html", ".js", ".css", ".svg", ".wav"};

// True when any part of the relative path starts with a dot. A file inside "a/.b/" is skipped as
// well as a file named ".b", because the iterator still walks hidden folders.
bool is_hidden(const fs::path& relative) {
  return std::ranges::any_of(relative,
                             [](const fs::path& part) { return part.native().starts_with('.'); });
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool is_hash_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The dot is kept. "/js/app.min.js" gives ".js". "/a.b/c" gives an empty view because its last dot
// comes before its last slash, and a path with no dot also gives an empty view.
std::string_view extension_of(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

// With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string_view file_name_of(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

bool is_bundle_part(std::string_view path) {
  return extension_of(path) == ".js" || extension_of(path) == ".css";
}

// "/index.js" becomes "/index-" plus the eight-character content_hash of its bytes plus ".js".
std::string hashed_path(std::string_view path, std::string_view bytes) {
  const std::string_view extension = extension_of(path);
  const std::string_view stem = path.substr(0, path.size() - extension.size());
  return std::string(stem) + "-" + content_hash(bytes) + std::string(extension);
}

// Built by appending: GCC 12 at -O3 raises a false -Wrestrict on `"\"" + std::string(...)`.
std::string quoted(std::string_view text) {
  // Quoting matches only an exact path between double quotes. "/index.js" then does not match
  // inside "/lib/index.js" or "/index.js.map", and a relative reference such as "./index.js" is
  // not found at all.
  std::string result;
  result.reserve(text.size() + 2);
  result.append(1, '"').append(text).append(1, '"');
  return result;
}

// Replaces every quoted occurrence of `from` in the page; at least one is needed.
std::expected<void, std::string> rename_in_page(std::string& page, std::string_view from,
                                                std::string_view to) {
  const std::string quoted_from = quoted(from);
  const std::string quoted_to = quoted(to);
  std::size_t found = 0;
  // The search resumes after the inserted text. The new name contains the old stem, and starting
  // there keeps it from being matched again.
  for (auto at = page.find(quoted_from); at != std::string::npos;
       at = page.find(quoted_from, at + quoted_to.size())) {
    page.replace(at, quoted_from.size(), quoted_to);
    ++found;
  }
  if (found == 0) return std::unexpected("index.html does not name " + std::string(from));
  return {};
}

// Linear search. The pointer stays valid only until the vector is resized or sorted.
PageFile* find_file(std::vector<PageFile>& files, std::string_view path) {
  const auto it = std::ranges::find(files, path, &PageFile::path);
  return it == files.end() ? nullptr : &*it;
}

}  // namespace

std::expected<std::vector<PageFile>, std::string> collect_page_files(
    std::span<const fs::path> roots) {
  std::vector<PageFile> files;
  for (const fs::path& root : roots) {
    std::error_code error;
    // Both the iterator's constructor and increment report into `error`. The loop stops at the
    // first one, and it is returned after the loop, so a missing root fails here.
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      // A root "out" holding "out/js/app.js" gives "js/app.js". generic_string uses "/" on every
      // platform before the leading "/" is added.
      const fs::path relative = it->path().lexically_relative(root);
      if (is_hidden(relative) || !it->is_regular_file()) continue;
      auto bytes = read_file(it->path());
      if (!bytes) return std::unexpected(bytes.error());
      files.push_back({"/" + relative.generic_string(), std::move(*bytes)});
    }
    if (error) return std::unexpected("cannot list " + root.string() + ": " + error.message());
  }
  // Sorting puts equal paths from different roots next to each other, which is all adjacent_find
  // can see.
  std::ranges::sort(files, {}, &PageFile::path);
  const auto duplicate = std::ranges::adjacent_find(files, {}, &PageFile::path);
  if (duplicate != files.end()) return std::unexpected("two files named " + duplicate->path);
  return files;
}

// The stem is the text before the last dot, or the whole name when there is none. It needs one
// character, a "-", then eight hash characters. For "index-CjlYFmRN.js" the stem is 14 characters
// long, the last 8 are "CjlYFmRN" and character 5 is "-".
bool has_content_hash(std::string_view file_name) {
  const std::string_view stem = file_name.substr(0, file_name.rfind('.'));
  if (stem.size() < kHashLength + 2) return false;
  const std::string_view hash = stem.substr(stem.size() - kHashLength);
  return stem[stem.size() - kHashLength - 1] == '-' && std::ranges::all_of(hash, is_hash_character);
}

// The 64 alphabet characters are exactly those is_hash_character accepts, so the result always
// passes has_content_hash.
std::string content_hash(std::string_view bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const PathHashes hashes = path_hashes(0, bytes);
  // The low six bits become the first character, and each shift takes the next six. Only the low
  // 48 bits of this combined value are used.
  std::uint64_t hash = (std::uint64_t(hashes.bucket) << 32) | hashes.f1;
  std::string text;
  for (std::size_t i = 0; i < kHashLength; ++i) {
    text.push_back(kAlphabet[hash & 63]);
    hash >>= 6;
  }
  return text;
}

// The page itself is .html, so it is never renamed. Files a bundler already hashed keep their
// names. A failure returns at once and leaves earlier renames in place.
std::expected<void, std::string> apply_content_hashed_names(std::vector<PageFile>& files) {
  PageFile* page = find_file(files, kPage);
  if (page == nullptr) return std::unexpected("the page folder has no index.html");
  for (PageFile& file : files) {
    if (!is_bundle_part(file.path) || has_content_hash(file_name_of(file.path))) continue;
    std::string renamed = hashed_path(file.path, file.bytes);
    // The page is rewritten before the file's path changes, so a file whose name is not in the
    // page keeps its old path.
    if (auto done = rename_in_page(page->bytes, file.path, renamed); !done) return done;
    file.path = std::move(renamed);
  }
  // A new name can sort differently from the old one, so the sorted order is restored.
  std::ranges::sort(files, {}, &PageFile::path);
  return {};
}

// Every extension must be in kKnownExtensions, so for example a ".map" file fails here. The
// favicon and page are matched by full path, so they must sit at the root.
std::expected<void, std::string> check_page_set(std::span<const PageFile> files) {
  std::size_t scripts = 0;
  std::size_t style_sheets = 0;
  bool page = false;
  bool favicon = false;
  for (const PageFile& file : files) {
    const std::string_view extension = extension_of(file.path);
    if (std::ranges::find(kKnownExtensions, extension) == std::end(kKnownExtensions)) {
      return std::unexpected("no content type for " + file.path);
    }
    scripts += extension == ".js";
    style_sheets += extension == ".css";
    page = page || file.path == kPage;
    favicon = favicon || file.path == kFavicon;
  }
  if (!page) return std::unexpected("the page folder has no index.html");
  if (!favicon) return std::unexpected("the page folder has no favicon.svg");
  if (scripts != 1 || style_sheets != 1) {
    return std::unexpected("the page must have exactly one script and one style sheet");
  }
  return {};
}

}  // namespace talvo::codegen
