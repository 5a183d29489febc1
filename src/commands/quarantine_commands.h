#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo {

// The quarantine commands that do more than call the store.

// Drops the entry and its blob; the store's error text on failure.
std::expected<void, std::string> delete_quarantine_entry_command(std::string_view id);

// Restores the file and, only when that worked, logs one "Fichier restauré"
// action; answers the path the file went back to.
std::expected<std::string, std::string> quarantine_restore_job(std::string_view id);

}  // namespace talvo
