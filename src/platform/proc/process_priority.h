#pragma once

namespace talvo::platform {

enum class ProcessPriority { normal, above_normal };

// Sets the scheduling priority of every thread of the process (Linux keeps a
// nice value per thread): nice 0 for normal, -5 above it. Raising it needs the
// right to do so; failures are ignored, as the caller never checks them.
// Threads that chose their own priority (apply_thread_priority) keep it.
void set_process_priority(ProcessPriority priority);

}  // namespace talvo::platform
