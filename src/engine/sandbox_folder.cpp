/*
 * Answers the data folder's "sandbox" subfolder as the sandbox work folder.
 */
#include "engine/sandbox_folder.h"

#include "store/data_folder.h"

namespace talvo {

std::expected<std::filesystem::path, std::string> sandbox_folder() {
  return data_subfolder("sandbox");
}

}  // namespace talvo
