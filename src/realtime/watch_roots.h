#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"

namespace talvo {

// One watched folder as it was given, held open since protection started:
// changed paths are resolved below this handle, never from the text of the
// path, so that a folder swapped for a link leads nowhere.
struct WatchRoot {
  std::string path;
  platform::Descriptor handle;
};

// Where a changed path lies: its watched folder and the names below it.
struct RootedPath {
  const WatchRoot* root = nullptr;
  std::string below;  // names joined by "/"; empty for the watched folder itself
};

class WatchRoots {
 public:
  // Opens each folder once (a link at the folder itself is followed, as the
  // watcher follows it); one that cannot be opened is left out.
  static std::shared_ptr<const WatchRoots> open(const std::vector<std::string>& folders);

  const std::vector<WatchRoot>& roots() const { return roots_; }

  // The deepest watched folder holding the path, by whole components as
  // written; none when it lies outside all of them or climbs with "..".
  std::optional<RootedPath> locate(std::string_view path) const;

 private:
  std::vector<WatchRoot> roots_;
};

}  // namespace talvo
