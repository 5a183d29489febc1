#include "platform/files/file_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include "platform/files/file_opener.h"
#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

constexpr std::size_t kFirstCapacity = 64 * 1024;

// O_NONBLOCK: a FIFO put in a file's place must not hold the open forever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

class HeadReader {
 public:
  HeadReader(ReadBuffer& buffer, std::uint64_t cap)
      : buffer_(buffer),
        limit_(static_cast<std::size_t>(
            std::min<std::uint64_t>(cap, std::numeric_limits<std::size_t>::max()))) {}

  bool read(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    buffer_.identity_ = {static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino)};
    buffer_.file_size_ = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    // Files of kernel views report size 0 and are read to their end instead.
    const std::size_t expected =
        std::min(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), limit_);
    buffer_.size_ = 0;
    try {
      if (expected > buffer_.capacity_) replace_with(grown(expected));
      return fill(fd, expected);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  std::size_t grown(std::size_t wanted) const {
    const std::size_t doubled =
        buffer_.capacity_ > limit_ / 2 ? limit_ : std::max(buffer_.capacity_ * 2, kFirstCapacity);
    return std::min(std::max(wanted, doubled), limit_);
  }

  // Nothing to keep: the old block is freed before the new one is taken.
  void replace_with(std::size_t capacity) {
    buffer_.data_.reset();
    buffer_.capacity_ = 0;
    buffer_.data_ = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    buffer_.capacity_ = capacity;
  }

  // A file that grew since it was measured: keep what was read.
  void grow_keeping(std::size_t capacity) {
    auto larger = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    std::copy_n(buffer_.data_.get(), buffer_.size_, larger.get());
    buffer_.data_ = std::move(larger);
    buffer_.capacity_ = capacity;
  }

  bool fill(int fd, std::size_t expected) {
    while (buffer_.size_ < limit_) {
      if (buffer_.size_ == buffer_.capacity_) grow_keeping(grown(buffer_.size_ + 1));
      // From the start, wherever the descriptor's own offset stands.
      const ssize_t count = ::pread(fd, buffer_.data_.get() + buffer_.size_,
                                    std::min(buffer_.capacity_, limit_) - buffer_.size_,
                                    static_cast<off_t>(buffer_.size_));
      if (count < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (count == 0) break;
      buffer_.size_ += static_cast<std::size_t>(count);
      // The size measured at open is enough: no extra read to meet the end.
      if (expected > 0 && buffer_.size_ >= expected) break;
    }
    return true;
  }

  ReadBuffer& buffer_;
  std::size_t limit_;
};

bool read_file_head(const std::filesystem::path& path, std::uint64_t cap, ReadBuffer& buffer) {
  return read_file_head_kept(open_file_for_reading(path), cap, buffer);
}

Descriptor open_walked_file(const WalkEntry& file) {
  if (file.folder_handle >= 0) {
    std::expected<RegularFile, int> opened = open_regular_file_at(file.folder_handle, file.name);
    return opened ? std::move(opened->file) : Descriptor();
  }
  // A root of its own: the folders of its path followed, its own name not.
  const std::optional<PathTail> tail = split_last_component(file.path);
  if (!tail) return Descriptor();
  const std::expected<Descriptor, int> folder = open_folder(kWorkingFolder, tail->folder);
  if (!folder) return Descriptor();
  std::expected<RegularFile, int> opened = open_regular_file_at(folder->get(), tail->name);
  return opened ? std::move(opened->file) : Descriptor();
}

Descriptor open_file_for_reading(const std::filesystem::path& path) {
  return Descriptor(::open(path.c_str(), kOpenFlags));
}

bool read_file_head_kept(const Descriptor& file, std::uint64_t cap, ReadBuffer& buffer) {
  return file.valid() && HeadReader(buffer, cap).read(file.get());
}

std::optional<std::size_t> read_at(const Descriptor& file, std::uint64_t offset,
                                   std::span<unsigned char> bytes) {
  if (!file.valid() || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return std::nullopt;
  }
  for (;;) {
    const ssize_t count =
        ::pread(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<std::uint64_t> regular_file_size(const Descriptor& file) {
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

}  // namespace talvo::platform
