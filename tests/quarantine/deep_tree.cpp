/*
 * Builds a chain of folders whose full path is longer than min_length, and gives read, write and
 * existence checks on files in its deepest folder. Every operation reaches that folder by changing
 * the current folder one name at a time, so no single system call is handed the long path. A
 * CurrentFolderGuard puts the caller's folder back when each operation ends, including on an
 * exception. The destructor climbs back out and removes each level from its parent, deepest first,
 * and leaves base itself in place.
 */
#include "deep_tree.h"

#include <fstream>
#include <sstream>

namespace talvo::test {
namespace {

// Puts the current folder back when the step is over.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() : saved_(std::filesystem::current_path()) {}
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;
  ~CurrentFolderGuard() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

}  // namespace

// Walks from base_ down through names_ in order and runs step there; the guard restores the folder
// afterwards even if a step throws.
template <typename Step>
auto DeepTree::at_bottom(Step step) const {
  const CurrentFolderGuard guard;
  std::filesystem::current_path(base_);
  for (const std::string& name : names_) std::filesystem::current_path(name);
  return step();
}

DeepTree::DeepTree(std::filesystem::path base, std::size_t min_length) : base_(std::move(base)) {
  const CurrentFolderGuard guard;
  std::filesystem::create_directories(base_);
  std::filesystem::current_path(base_);
  // length starts at the byte size of base_, and each folder adds its name plus one separator; the
  // loop stops once length exceeds min_length. Example: a 50-byte base with min_length 4608 gives
  // ten 201-byte names, then 202-byte names; that is 4506 after 22 folders and 4709 after 23, so
  // 23 folders are made.
  for (std::size_t length = base_.native().size(); length <= min_length;) {
    // 200 letters plus the index keeps each name unique and short enough to be one path component.
    std::string name(200, 'd');
    name += std::to_string(names_.size());
    std::filesystem::create_directory(name);
    std::filesystem::current_path(name);
    length += name.size() + 1;
    names_.push_back(std::move(name));
  }
}

DeepTree::~DeepTree() {
  // Every call uses the error_code overloads, so a half-built or already removed tree makes the
  // cleanup do less instead of throwing.
  std::error_code ignored;
  const CurrentFolderGuard guard;
  std::filesystem::current_path(base_, ignored);
  for (const std::string& name : names_) std::filesystem::current_path(name, ignored);
  for (auto name = names_.rbegin(); name != names_.rend(); ++name) {
    // Stepping up first means remove_all is given only a short relative name, one level at a time.
    std::filesystem::current_path("..", ignored);
    std::filesystem::remove_all(*name, ignored);
  }
}

std::string DeepTree::below_base() const {
  std::string joined;
  // No leading slash is added, so the result can be appended to a root path.
  for (const std::string& name : names_) joined += (joined.empty() ? "" : "/") + name;
  return joined;
}

std::string DeepTree::path_of(std::string_view name) const {
  return base_.native() + "/" + below_base() + "/" + std::string(name);
}

void DeepTree::write(std::string_view name, std::string_view bytes) const {
  at_bottom([&] {
    // The name is relative, so the file is opened in the deepest folder that at_bottom has
    // entered.
    std::ofstream(std::string(name), std::ios::binary) << bytes;
    return 0;
  });
}

std::string DeepTree::read(std::string_view name) const {
  return at_bottom([&] {
    std::ifstream in{std::string(name), std::ios::binary};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  });
}

bool DeepTree::exists(std::string_view name) const {
  return at_bottom([&] { return std::filesystem::exists(std::string(name)); });
}

}  // namespace talvo::test
