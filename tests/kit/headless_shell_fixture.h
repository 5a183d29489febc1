#pragma once

#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/shell_application.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"

namespace talvo::test {

// A test of the shell against the headless application, with a data folder
// of its own (LOCALAPPDATA): what the application recorded once its work has
// settled, and the messages of the start-up log.
class HeadlessShellTest : public testing::Test {
 protected:
  std::vector<desktop::RecordedOperation> operations() {
    app->headless->settle();
    return app->headless->operations();
  }
  std::vector<desktop::RecordedEvent> events() {
    app->headless->settle();
    return app->headless->events();
  }
  // The messages of the start-up log, without their times.
  static std::vector<std::string> log_messages() {
    std::vector<std::string> messages;
    std::istringstream lines(read_file(startup_log_path()));
    for (std::string line; std::getline(lines, line);) {
      messages.push_back(line.substr(line.find("] ") + 2));
    }
    return messages;
  }

  TempFolder root_;
  ScopedEnvironment local_{"LOCALAPPDATA", root_.path().string()};
  std::shared_ptr<ShellApplication> app = std::make_shared<ShellApplication>();
};

}  // namespace talvo::test
