/*
 * Runs a background thread that waits on two descriptors at once, the watched notification
 * descriptor and an eventfd used to wake it, and hands what it reads to the caller's callbacks.
 * WatchThread and its thread both hold the same Shared through a shared_ptr, and the atomic
 * stopping flag is what ends the loops. stop sets that flag and writes to the eventfd, then joins,
 * or detaches when called on the thread itself. When the watch ends for any other reason, ended is
 * told why, in French.
 */
#include "platform/walk/watch_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

class HostWatchWait final : public WatchWait {
 public:
  std::expected<void, int> wait(std::span<pollfd> descriptors) override {
    // A timeout of -1 waits with no limit, so only an event or a signal returns.
    if (::poll(descriptors.data(), descriptors.size(), -1) < 0) return std::unexpected(errno);
    return {};
  }
};

// Any of these on either descriptor means the watch cannot go on.
constexpr short kUnusable = POLLERR | POLLHUP | POLLNVAL;

}  // namespace

std::shared_ptr<WatchWait> WatchWait::host() {
  return std::make_shared<HostWatchWait>();
}

// Held by the thread too, so that it outlives a stop called from one of the calls.
struct WatchThread::Shared {
  int watched = -1;
  std::size_t batch_bytes = 0;
  WatchCalls calls;
  Descriptor wake;
  std::shared_ptr<WatchWait> waits = in_place<WatchWait>();
  std::atomic<bool> stopping{false};
  std::thread thread;

  void run() {
    std::string reason;
    try {
      reason = watch_until_stopped();
    } catch (const std::exception& error) {
      reason = fmt::format("le fil de surveillance a rencontré une erreur ({})", error.what());
    } catch (...) {
      reason = "le fil de surveillance a rencontré une erreur inconnue";
    }
    // A requested stop or an empty reason reports nothing, so ended is called only for an
    // unrequested end.
    if (stopping || reason.empty() || !calls.ended) return;
    try {
      calls.ended(reason);
    } catch (...) {
      // Nothing crosses the thread, which ends here in any case.
    }
  }

  // Empty once stopped; otherwise why the watch cannot go on.
  std::string watch_until_stopped() {
    // Storage of max_align_t keeps the buffer aligned for records read from the kernel, and the
    // extra element covers a rest: with a 16-byte max_align_t, 4096 bytes give 257 elements, and
    // the span uses the first 4096.
    std::vector<std::max_align_t> storage(batch_bytes / sizeof(std::max_align_t) + 1);
    const std::span<char> buffer(reinterpret_cast<char*>(storage.data()), batch_bytes);
    // Slot 0 is the watched descriptor and slot 1 the wake eventfd; the wait fills revents in
    // place.
    pollfd fds[2] = {{watched, POLLIN, 0}, {wake.get(), POLLIN, 0}};
    while (!stopping) {
      if (auto waited = waits->wait(fds); !waited) {
        // A signal during the wait is not a failure, so the wait simply starts again.
        if (waited.error() == EINTR) continue;
        return fmt::format("l’attente des notifications a échoué ({})",
                           os_error_text(waited.error()));
      }
      // The wake is handled first, so a stop is seen before any more notifications are read.
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Non-blocking: a read that finds nothing only means another took it.
        (void)!::read(wake.get(), &count, sizeof count);
        // After a stop no callback runs, and the empty reason suppresses ended.
        if (stopping) return {};
        if (calls.woken) calls.woken();
      }
      // The unusable flags are checked only when there is no input, so data still waiting behind a
      // hang-up is read first.
      if ((fds[0].revents & POLLIN) && !stopping) {
        if (std::string failed = read_until_drained(buffer); !failed.empty()) return failed;
      } else if ((fds[0].revents | fds[1].revents) & kUnusable) {
        return "le descripteur des notifications n’est plus utilisable";
      }
    }
    return {};
  }

  // Reads until the kernel has nothing more; why it cannot, when it cannot.
  std::string read_until_drained(std::span<char> buffer) {
    while (!stopping) {
      // The clock is read only when caught_up is set, and it is read before the read that turns
      // out to find nothing.
      const WallNanos read_began = calls.caught_up ? calls.wall_clock() : 0;
      const ssize_t size = ::read(watched, buffer.data(), buffer.size());
      if (size < 0 && errno == EINTR) continue;
      // Only a non-blocking watched descriptor returns EAGAIN; caught_up then gets the time that
      // last read began.
      if (size < 0 && errno == EAGAIN) {
        if (calls.caught_up) calls.caught_up(read_began);
        return {};
      }
      if (size < 0) {
        return fmt::format("la lecture des notifications a échoué ({})", last_os_error_text());
      }
      // A read of zero bytes means the stream has ended, which also ends the watch.
      if (size == 0) return "le noyau a fermé le flux des notifications";
      // batch is called without a check, so it must be set; it receives only the bytes actually
      // read.
      calls.batch(buffer.first(static_cast<std::size_t>(size)));
    }
    return {};
  }
};

WatchThread::~WatchThread() {
  stop();
}

std::expected<void, std::string> WatchThread::start(int watched, std::size_t batch_bytes,
                                                    WatchCalls calls) {
  // Shared is built in full before the thread exists, so the thread never sees a half-set state.
  auto shared = std::make_shared<Shared>();
  shared->watched = watched;
  shared->batch_bytes = batch_bytes;
  shared->calls = std::move(calls);
  // The eventfd is non-blocking, so the thread's read of it returns even when another read already
  // took the count.
  shared->wake = Descriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!shared->wake.valid()) return std::unexpected(last_os_error_text());
  shared_ = shared;
  try {
    shared_->thread = std::thread([shared] { shared->run(); });
  } catch (const std::system_error& error) {
    // With shared_ reset, wake, stop and stopping all behave as if start had never been called.
    shared_.reset();
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

void WatchThread::wake() const {
  // Before start, or after a failed start, there is nothing to wake.
  if (!shared_) return;
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then the thread is woken anyway.
  (void)!::write(shared_->wake.get(), &one, sizeof one);
}

void WatchThread::stop() {
  if (!shared_) return;
  shared_->stopping = true;
  wake();
  // After a first join the thread is no longer joinable, so a second stop returns here.
  if (!shared_->thread.joinable()) return;
  // Joining from inside a callback would wait on itself; detaching is safe because the thread
  // holds its own reference to Shared.
  if (shared_->thread.get_id() == std::this_thread::get_id()) {
    shared_->thread.detach();
  } else {
    shared_->thread.join();
  }
}

bool WatchThread::stopping() const {
  return shared_ && shared_->stopping;
}

}  // namespace talvo::platform
