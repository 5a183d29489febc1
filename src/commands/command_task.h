#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/async_runtime.h"
#include "commands/command_answer.h"
#include "commands/command_arguments.h"
#include "desktop/page_call.h"

namespace talvo {

// One call of a task command. On a task thread it reads the arguments, hands
// the whole work to one blocking job with the arguments moved into it, and
// answers from the job's outcome; the task waits for nothing, holds nothing,
// and leaves no trace besides the answer.
template <typename Job, typename... Kinds>
void start_command_task(AsyncRuntime& runtime, desktop::PageCall call, Job job, TaskFailure failure,
                        Arg<Kinds>... args) {
  runtime.spawn([&runtime, call = std::move(call), job = std::move(job),
                 failure = std::move(failure), args...]() mutable {
    auto values = read_arguments(call, args...);
    if (!values) {
      call.fail(values.error());
      return;
    }
    using Result = std::invoke_result_t<Job, typename Kinds::Value...>;
    run_blocking<Result>(
        runtime,
        [job = std::move(job), values = std::move(*values)]() mutable {
          return std::apply(job, std::move(values));
        },
        [call = std::move(call), failure = std::move(failure)](JobOutcome<Result> outcome) mutable {
          send_answer(call, outcome ? result_answer(*outcome) : failure.answer(outcome.error()));
        });
  });
}

// The calls of the commands of one store, in the order the page made them.
// A call takes its turn where it is delivered, on the event loop; its job
// then waits on the blocking pool until the jobs of the calls before it are
// done, so that the store's commands keep the order they would have on the
// loop without holding it up. A call whose job never runs (refused
// arguments, a runtime that stops) gives up its turn all the same.
class CallOrder {
 public:
  class Turn {
   public:
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();
    // Waits until every earlier turn is done.
    void wait() const;

   private:
    friend class CallOrder;
    struct Line;
    Turn(std::shared_ptr<Line> line, std::uint64_t number)
        : line_(std::move(line)), number_(number) {}
    std::shared_ptr<Line> line_;
    std::uint64_t number_;
  };

  CallOrder();
  std::shared_ptr<Turn> take();

 private:
  std::shared_ptr<Turn::Line> line_;
};

// A task command whose job takes its turn in `order` (start_command_task
// otherwise).
template <typename Job, typename... Kinds>
void start_ordered_command_task(AsyncRuntime& runtime, CallOrder& order, desktop::PageCall call,
                                Job job, TaskFailure failure, Arg<Kinds>... args) {
  start_command_task(
      runtime, std::move(call),
      [turn = order.take(), job = std::move(job)](typename Kinds::Value... values) mutable {
        turn->wait();
        auto result = job(std::move(values)...);
        turn.reset();
        return result;
      },
      std::move(failure), args...);
}

// A direct command: reads the arguments and runs the body where the call was
// delivered, answering before it returns.
template <typename Body, typename... Kinds>
void run_direct_command(desktop::PageCall& call, Body body, Arg<Kinds>... args) {
  auto values = read_arguments(call, args...);
  if (!values) {
    call.fail(values.error());
    return;
  }
  if constexpr (std::is_void_v<std::invoke_result_t<Body, typename Kinds::Value...>>) {
    std::apply(body, std::move(*values));
    send_answer(call, Json(nullptr));
  } else {
    send_answer(call, result_answer(std::apply(body, std::move(*values))));
  }
}

}  // namespace talvo
