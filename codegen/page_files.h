#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::codegen {

// One file to embed, under its path on the private origin.
struct PageFile {
  std::string path;  // with a leading "/"
  std::string bytes;
};

// Every regular file under each root (hidden files and folders skipped),
// sorted by path. Two roots giving the same path is an error.
std::expected<std::vector<PageFile>, std::string> collect_page_files(
    std::span<const std::filesystem::path> roots);

// True for a file name such as "index-CjlYFmRN.js": a "-" and eight characters
// of [A-Za-z0-9_-] before the extension, as front-end bundlers write them.
bool has_content_hash(std::string_view file_name);

// Eight characters of [A-Za-z0-9_-] that change with the bytes.
std::string content_hash(std::string_view bytes);

// Gives every script and style sheet without a content hash in its name a
// hashed name, and rewrites the page ("/index.html") to name it.
std::expected<void, std::string> apply_content_hashed_names(std::vector<PageFile>& files);

// The page, one script, one style sheet, the favicon and only known kinds of
// file: anything else is a build error rather than a surprise at run time.
std::expected<void, std::string> check_page_set(std::span<const PageFile> files);

}  // namespace talvo::codegen
