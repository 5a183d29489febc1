#pragma once

#include <filesystem>

namespace talvo {

// The hosts file: the one TALVO_HOSTS_FILE names when it is set, else
// /etc/hosts.
std::filesystem::path hosts_file_path();

}  // namespace talvo
