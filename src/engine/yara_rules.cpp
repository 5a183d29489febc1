/*
 * Compiles YARA source text into rules owned by a unique_ptr. libyara is initialised once per
 * process behind a function-local static. The compiler has its own unique_ptr, so it is destroyed
 * on every return path.
 */
#include "engine/yara_rules.h"

#include <string>

#include <yara.h>

namespace talvo {
namespace {

bool yara_ready() {
  // A failed initialisation is kept, and every later compile returns null without trying again.
  static const bool ready = yr_initialize() == ERROR_SUCCESS;
  return ready;
}

struct CompilerDeleter {
  void operator()(YR_COMPILER* compiler) const { yr_compiler_destroy(compiler); }
};

}  // namespace

void RulesDeleter::operator()(YR_RULES* rules) const {
  yr_rules_destroy(rules);
}

CompiledRules compile_rule_text(std::string_view source) {
  if (!yara_ready()) return nullptr;
  YR_COMPILER* raw = nullptr;
  if (yr_compiler_create(&raw) != ERROR_SUCCESS) return nullptr;
  const std::unique_ptr<YR_COMPILER, CompilerDeleter> compiler(raw);

  const std::string text(source);  // the compiler wants a terminated string
  // yr_compiler_add_string returns the number of errors, so the test is against 0 and not
  // ERROR_SUCCESS.
  if (yr_compiler_add_string(compiler.get(), text.c_str(), nullptr) != 0) return nullptr;
  YR_RULES* rules = nullptr;
  // The rules outlive the compiler, which is destroyed when this function returns.
  if (yr_compiler_get_rules(compiler.get(), &rules) != ERROR_SUCCESS) return nullptr;
  return CompiledRules(rules);
}

const char* yara_engine_name() {
  return "libyara " YR_VERSION;
}

}  // namespace talvo
