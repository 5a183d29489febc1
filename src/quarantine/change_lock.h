#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/files/file_lock.h"

namespace talvo {

// Held by every change of the quarantine (add, restore, delete, clear) from
// the load of the index to its save, so that no change of another thread or
// another process is lost. Fails with the system error text.
std::expected<platform::FileLock, std::string> lock_quarantine_changes();

}  // namespace talvo
