#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/xdg/recycle_bin.h"

namespace talvo {

// The recycle bin's answer from its query and, when the query found items,
// one emptying: "Corbeille déjà vide." after a failed query or an empty bin;
// the items and size of the query after an emptying that succeeded or
// answered E_UNEXPECTED, the size said partial with the first reason when
// the query could not read every folder; otherwise the failure with the code
// in 8 upper-case hexadecimal digits.
std::expected<std::string, std::string> recycle_bin_outcome(
    const std::expected<platform::RecycleBinContents, platform::ResultCode>& query,
    const std::function<platform::ResultCode()>& empty);

// Empties the user's Trash without asking.
std::expected<std::string, std::string> purge_recycle_bin();

}  // namespace talvo
