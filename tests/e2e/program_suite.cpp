/*
 * Defines the shared fixture: start_program fills the one static session every test in the suite
 * uses, SetUp brings its main window forward before each test, run evaluates scripts in its page,
 * and TearDownTestSuite drops the session.
 */
#include "e2e/program_suite.h"

#include <utility>

namespace talvo::test {

bool ProgramSuite::start_program(SessionOptions options) {
  auto started = ProgramSession::start(std::move(options));
  if (!started) {
    ADD_FAILURE() << "the program did not start: " << started.error();
    return false;
  }
  session = std::move(*started);
  return true;
}

void ProgramSuite::TearDownTestSuite() {
  session.reset();
}

void ProgramSuite::SetUp() {
  // A failed start leaves the session empty, so each test stops here before the next line would
  // dereference it.
  ASSERT_TRUE(session) << "the program did not start";
  session->show_main();
}

std::string ProgramSuite::run(const std::string& script) {
  const auto value = session->web().execute(script);
  // A failed execution still yields text, so a test comparing results fails and prints the error.
  if (!value) return "failed:" + value.error();
  return value->is_string() ? value->get<std::string>() : value->dump();
}

}  // namespace talvo::test
