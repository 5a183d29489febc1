#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace talvo::platform {

// The one way tests replace a facility of the host. A facility is an
// interface with a real implementation, which the interface names through
//   static std::shared_ptr<Interface> host();
// and the platform's functions reach it only through in_place<Interface>().
// A test puts its own implementation in place with a ScopedStandIn; the
// program never does.
template <typename Interface>
class StandInSlot {
 public:
  // The implementation in place: the host's, or a test's stand-in.
  static std::shared_ptr<Interface> current() {
    const std::lock_guard lock(mutex());
    return slot();
  }

  static std::shared_ptr<Interface> exchange(std::shared_ptr<Interface> next) {
    const std::lock_guard lock(mutex());
    return std::exchange(slot(), std::move(next));
  }

 private:
  static std::mutex& mutex() {
    static auto* const guard = new std::mutex;
    return *guard;
  }
  // Never destroyed: threads of the program may still use a facility while
  // static destructors run at exit.
  static std::shared_ptr<Interface>& slot() {
    static auto* const held = new std::shared_ptr<Interface>(Interface::host());
    return *held;
  }
};

template <typename Interface>
std::shared_ptr<Interface> in_place() {
  return StandInSlot<Interface>::current();
}

// Puts `stand_in` in place of the facility for the life of the object.
template <typename Interface>
class ScopedStandIn {
 public:
  explicit ScopedStandIn(std::shared_ptr<Interface> stand_in)
      : previous_(StandInSlot<Interface>::exchange(std::move(stand_in))) {}
  ScopedStandIn(const ScopedStandIn&) = delete;
  ScopedStandIn& operator=(const ScopedStandIn&) = delete;
  ~ScopedStandIn() { StandInSlot<Interface>::exchange(std::move(previous_)); }

 private:
  std::shared_ptr<Interface> previous_;
};

}  // namespace talvo::platform
