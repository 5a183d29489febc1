/*
 * Passes every argument, program name first, to app_entry as strings and returns its result as the
 * exit code.
 */
#include <string>
#include <vector>

#include "app/app_entry.h"

int main(int argc, char** argv) {
  return talvo::app_entry(std::vector<std::string>(argv, argv + argc));
}
