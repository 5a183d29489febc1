#include "platform/walk/walk_levels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/folder_opener.h"

namespace talvo::platform {

struct WalkLevels::Level {
  // While the folder is listed from the file system.
  std::optional<FolderListing> listing;
  int handle = -1;                // the listing's descriptor or a reopened one; -1 while closed
  std::vector<FolderEntry> kept;  // names left when the listing was closed
  std::size_t kept_next = 0;
  FileIdentity identity;
  std::size_t prefix_length = 0;  // bytes of the path up to and including its last "/"
  std::optional<FolderMiss> cut;  // why its listing ended before its end
};

namespace {

// A folder's listing stops at the first entry it cannot read, as if it
// ended there; `cut` keeps why.
std::optional<ListedName> next_or_end(FolderListing& listing, std::optional<FolderMiss>& cut) {
  const std::expected<std::optional<ListedName>, int> next = listing.next();
  if (next) return *next;
  if (!cut) cut = FolderMiss{FolderMiss::Cause::unreadable, next.error()};
  return std::nullopt;
}

// Below the root a link in a folder's place is never followed: a listed
// name is opened beneath its folder, and ".." is the folder above.
std::expected<Descriptor, int> open_below(int folder, std::string_view name) {
  const FolderPolicy policy = name == ".." ? FolderPolicy::no_links : FolderPolicy::beneath;
  return open_folder(folder, name, {.policy = policy});
}

// What a failed open tells of the folder: one that is gone is no miss, a
// link or a file in its place is a change.
NotEntered miss_of_open(int error) {
  if (error == ENOENT) return std::nullopt;
  if (error == ELOOP || error == ENOTDIR) return FolderMiss{FolderMiss::Cause::changed, error};
  return FolderMiss{FolderMiss::Cause::unreadable, error};
}

std::unexpected<NotEntered> unreadable(int error) {
  return std::unexpected(NotEntered(FolderMiss{FolderMiss::Cause::unreadable, error}));
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

WallNanos nanos_of(const timespec& time) {
  return static_cast<WallNanos>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity identity_of_stat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The handle when it opened the expected folder; otherwise it is closed.
int checked(std::expected<Descriptor, int> opened, FileIdentity expected) {
  if (!opened || identity_of_handle(opened->get()) != expected) return -1;
  return opened->release();
}

}  // namespace

WalkLevels::WalkLevels(std::optional<std::size_t> open_limit) : open_limit_(open_limit) {}

WalkLevels::~WalkLevels() {
  for (Level& level : levels_) close(level);
}

std::expected<void, NotEntered> WalkLevels::start(int at, const char* name,
                                                  std::string_view root_path,
                                                  const FolderCheck& accept) {
  path_.assign(root_path);
  std::expected<Descriptor, int> opened = open_folder(at, name);
  if (!opened) return std::unexpected(miss_of_open(opened.error()));
  struct stat info {};
  if (::fstat(opened->get(), &info) != 0) return unreadable(errno);
  if (accept && !accept(opened->get(), identity_of_stat(info))) {
    return std::unexpected(std::nullopt);
  }
  return push(opened->release(), identity_of_stat(info));
}

std::optional<ListedName> WalkLevels::next_name() {
  if (levels_.empty() || levels_.back().handle < 0) return std::nullopt;
  Level& level = levels_.back();
  if (level.listing) {
    const std::optional<ListedName> found = next_or_end(*level.listing, level.cut);
    if (!found) return std::nullopt;
    path_.resize(level.prefix_length);
    path_ += found->name;
    return ListedName{name(), found->kind};
  }
  if (level.kept_next == level.kept.size()) return std::nullopt;
  const FolderEntry& kept = level.kept[level.kept_next++];
  path_.resize(level.prefix_length);
  path_ += kept.name;
  return ListedName{name(), kept.kind};
}

std::optional<FolderMiss> WalkLevels::cut_short() const {
  return levels_.empty() ? std::nullopt : levels_.back().cut;
}

std::expected<EntryStatus, int> WalkLevels::listed_status() const {
  struct stat info {};
  if (::fstatat(levels_.back().handle, listed_name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  return EntryStatus{.kind = kind_of_mode(info.st_mode),
                     .identity = identity_of_stat(info),
                     .size = static_cast<std::uint64_t>(info.st_size),
                     .owner = static_cast<std::uint32_t>(info.st_uid),
                     .modified = nanos_of(info.st_mtim),
                     .changed = nanos_of(info.st_ctim),
                     .accessed = nanos_of(info.st_atim)};
}

std::expected<void, NotEntered> WalkLevels::enter_listed(std::optional<FileIdentity> expected,
                                                         const FolderCheck& check) {
  std::expected<Descriptor, int> opened = open_below(levels_.back().handle, listed_name());
  if (!opened) return std::unexpected(miss_of_open(opened.error()));
  struct stat info {};
  if (::fstat(opened->get(), &info) != 0) return unreadable(errno);
  const FileIdentity identity = identity_of_stat(info);
  if (expected && identity != *expected) {
    return std::unexpected(NotEntered(FolderMiss{FolderMiss::Cause::changed}));
  }
  if (check && !check(opened->get(), identity)) return std::unexpected(std::nullopt);
  return push(opened->release(), identity);
}

// The folder above gets its handle back: through ".." of the folder just left
// when that is still the folder met before, else from further up; when
// neither works the rest of it is dropped.
void WalkLevels::leave() {
  Level& finished = levels_.back();
  if (levels_.size() >= 2 && levels_[levels_.size() - 2].handle < 0) {
    Level& parent = levels_[levels_.size() - 2];
    int handle =
        finished.handle >= 0 ? checked(open_below(finished.handle, ".."), parent.identity) : -1;
    if (handle < 0) handle = reopen_from_above(levels_.size() - 2);
    if (handle >= 0) {
      parent.handle = handle;
      ++open_count_;
    } else {
      if (parent.kept_next < parent.kept.size() && !parent.cut) {
        parent.cut = FolderMiss{FolderMiss::Cause::changed};
      }
      parent.kept_next = parent.kept.size();
    }
  }
  close(finished);
  path_.resize(finished.prefix_length - 1);
  levels_.pop_back();
}

bool WalkLevels::empty() const {
  return levels_.empty();
}

std::size_t WalkLevels::depth() const {
  return levels_.size();
}

int WalkLevels::folder_handle() const {
  return levels_.back().handle;
}

FileIdentity WalkLevels::folder_identity() const {
  return levels_.back().identity;
}

bool WalkLevels::stands_in(FileIdentity identity) const {
  return std::ranges::any_of(levels_,
                             [&](const Level& level) { return level.identity == identity; });
}

std::string_view WalkLevels::folder_path() const {
  std::string_view folder(path_.data(),
                          levels_.empty() ? path_.size() : levels_.back().prefix_length);
  if (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  return folder;
}

std::string_view WalkLevels::name() const {
  return std::string_view(path_).substr(levels_.empty() ? 0 : levels_.back().prefix_length);
}

std::string_view WalkLevels::below_root() const {
  return std::string_view(path_).substr(levels_.empty() ? path_.size()
                                                        : levels_.front().prefix_length);
}

// Takes the open folder as the deepest level, and closes it when it cannot
// be listed.
std::expected<void, NotEntered> WalkLevels::push(int handle, FileIdentity identity) {
  FolderListing listing{Descriptor(handle)};
  if (listing.handle() < 0) {
    // A listing that could not start tells why at its first step.
    const std::expected<std::optional<ListedName>, int> first = listing.next();
    return unreadable(first ? EBADF : first.error());
  }
  if (open_limit_ && open_count_ >= *open_limit_) close_shallowest();
  if (!path_.ends_with('/')) path_ += '/';
  levels_.push_back(Level{std::move(listing), handle, {}, 0, identity, path_.size(), {}});
  ++open_count_;
  return {};
}

void WalkLevels::close(Level& level) {
  if (level.listing) {
    level.listing.reset();
  } else if (level.handle >= 0) {
    ::close(level.handle);
  } else {
    return;
  }
  level.handle = -1;
  --open_count_;
}

// The root keeps its handle: every other folder can be opened again from it.
void WalkLevels::close_shallowest() {
  for (std::size_t index = 1; index + 1 < levels_.size(); ++index) {
    Level& level = levels_[index];
    if (level.handle < 0) continue;
    if (level.listing) {
      while (const std::optional<ListedName> found = next_or_end(*level.listing, level.cut)) {
        level.kept.push_back({std::string(found->name), found->kind});
      }
    }
    close(level);
    return;
  }
}

// Down from the nearest folder above that is still open, one name at a time,
// each step checked to be the folder met before.
int WalkLevels::reopen_from_above(std::size_t index) const {
  std::size_t anchor = index;
  do {
    if (anchor == 0) return -1;
    --anchor;
  } while (levels_[anchor].handle < 0);
  int current = levels_[anchor].handle;
  for (std::size_t next = anchor + 1; next <= index && current >= 0; ++next) {
    const int opened = checked(open_below(current, folder_name(next)), levels_[next].identity);
    if (current != levels_[anchor].handle) ::close(current);
    current = opened;
  }
  return current;
}

std::string WalkLevels::folder_name(std::size_t index) const {
  const std::size_t begin = levels_[index - 1].prefix_length;
  return path_.substr(begin, levels_[index].prefix_length - 1 - begin);
}

const char* WalkLevels::listed_name() const {
  return path_.c_str() + levels_.back().prefix_length;
}

}  // namespace talvo::platform
