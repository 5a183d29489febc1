#pragma once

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
