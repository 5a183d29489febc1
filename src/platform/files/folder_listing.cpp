/*
 * Lists a folder through a DIR stream made from its descriptor with fdopendir. The constructor
 * takes the descriptor over, next reads entries one at a time and falls back to fstatat where the
 * entry type is unknown, and list_folder gathers every entry into owned strings. open_listing
 * opens the folder and returns the error of either step.
 */
#include "platform/files/folder_listing.h"
#include "platform/files/folder_opener.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace talvo::platform {
namespace {

DIR* stream_of(void* stream) {
  return static_cast<DIR*>(stream);
}

bool is_dot_or_dot_dot(const char* name) {
  // Checks only the first three bytes, so names such as ".x" or "..x" stay in the listing.
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::optional<EntryKind> kind_of_type(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryKind::folder;
    case DT_REG:
      return EntryKind::file;
    case DT_LNK:
      return EntryKind::link;
    // DT_UNKNOWN is left to kind_of_entry, which looks at the entry itself.
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return EntryKind::other;
  }
}

// None when the entry is gone.
std::optional<EntryKind> kind_of_entry(int folder, const char* name) {
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW keeps a link reported as a link; a failed lookup, as for an entry removed
  // since it was read, yields none.
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return EntryKind::folder;
  if (S_ISREG(info.st_mode)) return EntryKind::file;
  if (S_ISLNK(info.st_mode)) return EntryKind::link;
  return EntryKind::other;
}

}  // namespace

FolderListing::FolderListing(Descriptor folder) {
  const int fd = folder.get();
  // An invalid descriptor leaves the listing without a stream, and next then reports EBADF.
  if (fd < 0) {
    open_error_ = EBADF;
    return;
  }
  DIR* stream = ::fdopendir(fd);
  // On failure the descriptor stays with `folder` and is closed when `folder` goes out of scope.
  if (stream == nullptr) {
    open_error_ = errno;
    return;
  }
  // The stream closes the descriptor from now on.
  handle_ = folder.release();
  stream_ = stream;
}

// The moved-from listing keeps no stream, so its destructor closes nothing.
FolderListing::FolderListing(FolderListing&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      handle_(std::exchange(other.handle_, -1)),
      open_error_(other.open_error_) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    // This listing's own stream is closed first, and only then is the other's taken over.
    close();
    stream_ = std::exchange(other.stream_, nullptr);
    handle_ = std::exchange(other.handle_, -1);
    open_error_ = other.open_error_;
  }
  return *this;
}

FolderListing::~FolderListing() {
  close();
}

void FolderListing::close() {
  // A listing only reads: closing it can lose nothing.
  if (stream_ != nullptr) ::closedir(stream_of(stream_));
  stream_ = nullptr;
  handle_ = -1;
}

std::expected<std::optional<ListedName>, int> FolderListing::next() {
  if (stream_ == nullptr) return std::unexpected(open_error_ != 0 ? open_error_ : EBADF);
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared first, tells the
    // two apart.
    errno = 0;
    const dirent* found = ::readdir(stream_of(stream_));
    if (found == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      return std::optional<ListedName>();
    }
    if (is_dot_or_dot_dot(found->d_name)) continue;
    std::optional<EntryKind> kind = kind_of_type(found->d_type);
    // kind_of_entry uses the folder's descriptor, so the name is looked up in this folder and not
    // the working one.
    if (!kind) kind = kind_of_entry(handle_, found->d_name);
    if (!kind) continue;
    // The name views the dirent's storage, which the next readdir may reuse.
    return std::optional<ListedName>(ListedName{found->d_name, *kind});
  }
}

std::expected<FolderListing, int> open_listing(int at, const char* name) {
  std::expected<Descriptor, int> folder = open_folder(at, name);
  if (!folder) return std::unexpected(folder.error());
  FolderListing listing{std::move(*folder)};
  // A negative handle means the constructor got no stream, and its error is passed on.
  if (listing.handle() < 0) return std::unexpected(listing.open_error_);
  return listing;
}

std::expected<std::vector<FolderEntry>, int> list_folder(const std::filesystem::path& folder) {
  std::expected<FolderListing, int> listing = open_listing(AT_FDCWD, folder.c_str());
  if (!listing) return std::unexpected(listing.error());
  std::vector<FolderEntry> entries;
  for (;;) {
    const std::expected<std::optional<ListedName>, int> next = listing->next();
    if (!next) return std::unexpected(next.error());
    if (!*next) return entries;
    // Names are copied into strings because each view ends at the next step; the first read error
    // discards the entries gathered so far.
    entries.push_back({std::string((*next)->name), (*next)->kind});
  }
}

}  // namespace talvo::platform
