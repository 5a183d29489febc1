#pragma once

namespace talvo::test {

// The kernel's id of the calling thread, for is_parked_in_wait.
int this_thread_id();

// True while the thread `thread_id` of this process sleeps in a futex wait
// (a join, a lock, a condition), as the kernel shows it: a test learns that
// a thread reached its wait without betting on how long that takes.
bool is_parked_in_wait(int thread_id);

}  // namespace talvo::test
