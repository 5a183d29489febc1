#include "platform/files/page_cache.h"

#include <fcntl.h>

#include "platform/base/os_error.h"

namespace talvo::platform {

std::expected<void, std::string> drop_cached_pages(const Descriptor& file) {
  // posix_fadvise answers its error instead of setting errno.
  const int error = posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
  if (error != 0) return std::unexpected(os_error_text(error));
  return {};
}

}  // namespace talvo::platform
