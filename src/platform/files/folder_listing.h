#pragma once

#include <dirent.h>
#include <unistd.h>

namespace talvo::platform {

// A folder descriptor read entry by entry; the descriptor is the listing's
// from then on, closed with it, also when the listing could not be made.
class FolderListing {
 public:
  explicit FolderListing(int descriptor) : stream_(::fdopendir(descriptor)) {
    if (stream_ == nullptr) ::close(descriptor);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

}  // namespace talvo::platform
