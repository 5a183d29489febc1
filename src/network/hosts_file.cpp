#include "network/hosts_file.h"

#include <cstdlib>

namespace talvo {

// Any bytes are a path: a name that is no valid UTF-8 must not send a test's
// writes to the real file.
std::filesystem::path hosts_file_path() {
  const char* named = std::getenv("TALVO_HOSTS_FILE");
  if (named != nullptr && *named != '\0') return named;
  return "/etc/hosts";
}

}  // namespace talvo
