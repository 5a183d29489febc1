#pragma once

#include <cstdint>
#include <optional>

namespace talvo::platform {

// The number of the mount that an open file or folder lies on; none where
// the kernel does not tell.
std::optional<std::uint64_t> mount_id_of(int handle);

// The one test of "another file system": true when the open folder `inner`
// lies on another mount than the open folder `outer`, a mount point or a
// bind mount of the same device alike. Where the kernel gives no mount
// numbers, their devices are compared.
bool is_other_file_system(int outer, int inner);

}  // namespace talvo::platform
