#pragma once

#include <cstddef>

namespace talvo {

// How many threads read and match the files of a folder scan. 0 (the
// default) means one per hardware thread; 1 keeps the whole scan on the
// calling thread.
void set_scan_threads(std::size_t count);

// The count in force, 0 resolved to the hardware's.
std::size_t scan_threads();

}  // namespace talvo
