#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "shell/http_get.h"
#include "store/command_records.h"

namespace talvo {

struct UpdateCheckOptions {
  HttpLimits limits;
  std::chrono::milliseconds retry_pause = std::chrono::milliseconds(1500);
};

// TALVO_API_BASE exactly as set (even empty) when it is valid UTF-8, else the
// built-in https address.
std::string update_base_address();

// The base, "/updates/latest?current=" and the version, joined as they are.
std::string update_request_address(std::string_view base, std::string_view version);

// Asks the update service whether a newer version exists. Never fails: every
// problem is one of the statuses "error" and "offline".
UpdateInfo check_for_update(const UpdateCheckOptions& options = {});

}  // namespace talvo
