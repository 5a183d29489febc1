/*
 * Sets or unsets the variable through setenv or unsetenv, and on destruction restores the value
 * getenv gave before, unsetting it again when it was unset.
 */
#include "kit/environment.h"

#include <cstdlib>

namespace talvo::test {
namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)) {
  // Left empty when the variable was unset, so the destructor unsets it.
  if (const char* current = std::getenv(name_.c_str())) previous_ = current;
  set_variable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  set_variable(name_, previous_);
}

}  // namespace talvo::test
