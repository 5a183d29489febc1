/*
 * Type-erases a callable behind a heap-held virtual interface so that callables owning move-only
 * state can be stored; MoveOnlyFunction names std::move_only_function when the library declares it
 * and this class otherwise. Each construction from a callable allocates one Held object, and a
 * move hands the unique_ptr over, leaving the source empty. A call goes from operator() through
 * the virtual call to std::invoke on the stored copy.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <version>

namespace talvo::platform {

// A callable that may own move-only state, for standard libraries without
// std::move_only_function (libc++ 16, which the fuzz build uses). It offers what
// the program's calls use: made from a callable or nullptr, moved, tested, called.
template <typename Signature>
class MoveOnlyCallable;

template <typename R, typename... Args>
class MoveOnlyCallable<R(Args...)> {
 public:
  MoveOnlyCallable() noexcept = default;
  MoveOnlyCallable(std::nullptr_t) noexcept {}

  // The first constraint keeps a MoveOnlyCallable argument on the move constructor instead of
  // wrapping it; the second admits only callables whose decayed copy can be invoked with Args and
  // yields R.
  template <typename F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, MoveOnlyCallable> &&
           std::is_invocable_r_v<R, std::decay_t<F>&, Args...>) MoveOnlyCallable(F&& callable)
      : held_(std::make_unique<Held<std::decay_t<F>>>(std::forward<F>(callable))) {}

  MoveOnlyCallable(MoveOnlyCallable&&) noexcept = default;
  MoveOnlyCallable& operator=(MoveOnlyCallable&&) noexcept = default;
  MoveOnlyCallable& operator=(std::nullptr_t) noexcept {
    held_.reset();
    return *this;
  }

  explicit operator bool() const noexcept { return held_ != nullptr; }

  // Precondition: not empty, as operator bool reports, since held_ is dereferenced without a
  // check.
  R operator()(Args... args) { return held_->call(std::forward<Args>(args)...); }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual R call(Args&&... args) = 0;
  };

  template <typename F>
  struct Held final : Callable {
    template <typename G>
    explicit Held(G&& given) : callable(std::forward<G>(given)) {}
    R call(Args&&... args) override {
      if constexpr (std::is_void_v<R>) {
        std::invoke(callable, std::forward<Args>(args)...);
      } else {
        return std::invoke(callable, std::forward<Args>(args)...);
      }
    }
    F callable;
  };

  // Null when empty: after default or nullptr construction, after being moved from, and after
  // nullptr is assigned.
  std::unique_ptr<Callable> held_;
};

#if defined(__cpp_lib_move_only_function)
template <typename Signature>
using MoveOnlyFunction = std::move_only_function<Signature>;
#else
template <typename Signature>
using MoveOnlyFunction = MoveOnlyCallable<Signature>;
#endif

}  // namespace talvo::platform
