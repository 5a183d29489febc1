#include "engine/sandbox_folder.h"

#include <system_error>

#include "store/data_folder.h"

namespace talvo {

std::filesystem::path sandbox_folder() {
  std::filesystem::path folder = data_folder() / "sandbox";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace talvo
