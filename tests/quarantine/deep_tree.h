#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::test {

// A chain of folders below `base` whose whole path is longer than PATH_MAX,
// which no single path call can reach: it is built, read and removed by
// stepping into it one folder at a time. The current folder is put back
// after every step.
class DeepTree {
 public:
  DeepTree(std::filesystem::path base, std::size_t min_length);
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;
  ~DeepTree();

  // The names below `base`, joined by "/", up to the deepest folder.
  std::string below_base() const;
  // The whole path of a file in the deepest folder, as bytes.
  std::string path_of(std::string_view name) const;

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  template <typename Step>
  auto at_bottom(Step step) const;

  std::filesystem::path base_;
  std::vector<std::string> names_;
};

}  // namespace talvo::test
