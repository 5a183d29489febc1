// Test programs that change services: a granted elevation (played by the
// stand-in PowerShell) starts this very program again with the worker switch,
// as it would start the real one, so the start-up decides as the program's own
// does before any test runs.
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/worker_switches.h"
#include "system/services_worker.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const talvo::StartKind start = talvo::read_start_switches(arguments);
  if (const auto* worker = std::get_if<talvo::WorkerStart>(&start);
      worker != nullptr && worker->kind == talvo::WorkerStart::Kind::service_action) {
    return talvo::service_action_worker(worker->arguments);
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
