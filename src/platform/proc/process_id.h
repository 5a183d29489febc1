#pragma once

namespace talvo::platform {

// The running process's own id.
int current_process_id();

}  // namespace talvo::platform
