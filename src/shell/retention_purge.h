#pragma once

namespace talvo {

// Thread body: deletes the quarantine entries older than the retention the
// settings give, at start and then once a day, for ever.
[[noreturn]] void retention_purge_loop();

}  // namespace talvo
