#pragma once

#include <cstdint>
#include <string>

namespace talvo::platform {

// A file as a folder walk found and read it, so that it can be acted on later
// (quarantined) only while it is still that file: the walk's root as given
// (links in it were followed), the names below the root as bytes joined by
// "/" (empty when the root itself is the file), and the identity of the file
// that was read. Below the root nothing is reached through a link.
struct FoundFile {
  std::string root;
  std::string below_root;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  // The whole path as bytes; for messages and records, not for opening.
  std::string path() const {
    if (below_root.empty()) return root;
    if (!root.empty() && root.back() == '/') return root + below_root;
    return root + "/" + below_root;
  }

  bool operator==(const FoundFile&) const = default;
};

}  // namespace talvo::platform
