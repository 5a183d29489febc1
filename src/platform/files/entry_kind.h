#pragma once

namespace talvo::platform {

// What an entry of a folder is, the entry itself and not what a link leads to.
enum class EntryKind { folder, file, link, other };

}  // namespace talvo::platform
