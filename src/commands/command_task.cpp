/*
 * Implements CallOrder's numbered line. take() hands out consecutive numbers under the shared
 * mutex, wait() sleeps until serving equals a turn's number, and destroying a Turn marks that
 * number done.
 */
#include "commands/command_task.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace talvo {

struct CallOrder::Turn::Line {
  std::mutex mutex;
  std::condition_variable moved_on;
  std::uint64_t next_number = 0;
  std::uint64_t serving = 0;           // every turn before it is done
  std::set<std::uint64_t> done_early;  // done while an earlier one was not
};

CallOrder::CallOrder() : line_(std::make_shared<Turn::Line>()) {}

std::shared_ptr<CallOrder::Turn> CallOrder::take() {
  std::lock_guard lock(line_->mutex);
  return std::shared_ptr<Turn>(new Turn(line_, line_->next_number++));
}

void CallOrder::Turn::wait() const {
  std::unique_lock lock(line_->mutex);
  line_->moved_on.wait(lock, [this] { return line_->serving == number_; });
}

CallOrder::Turn::~Turn() {
  {
    std::lock_guard lock(line_->mutex);
    // Serving sweeps past every finished number in a row. With 2 already done early, 0 ending
    // moves serving to 1, and 1 ending then moves it to 3.
    line_->done_early.insert(number_);
    while (line_->done_early.erase(line_->serving) > 0) ++line_->serving;
  }
  line_->moved_on.notify_all();
}

}  // namespace talvo
