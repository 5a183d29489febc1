#pragma once

// The built-in rules' strings read from the compiled rules, so that the tests
// build data that trips them without ever holding the strings themselves.

#include <yara.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::test {

struct RuleString {
  std::string rule;
  std::string identifier;  // "$a"
  std::string bytes;
  bool nocase = false;
};

class RuleStrings {
 public:
  explicit RuleStrings(YR_RULES* rules) {
    YR_RULE* rule = nullptr;
    yr_rules_foreach(rules, rule) {
      YR_STRING* string = nullptr;
      yr_rule_strings_foreach(rule, string) {
        all_.push_back({rule->identifier, string->identifier,
                        std::string(reinterpret_cast<const char*>(string->string),
                                    static_cast<std::size_t>(string->length)),
                        STRING_IS_NO_CASE(string) != 0});
      }
    }
  }

  const std::vector<RuleString>& all() const { return all_; }

  // The bytes of one rule's string.
  const std::string& operator()(std::string_view rule, std::string_view identifier) const {
    for (const RuleString& string : all_) {
      if (string.rule == rule && string.identifier == identifier) return string.bytes;
    }
    throw std::out_of_range(std::string(rule) + " " + std::string(identifier));
  }

 private:
  std::vector<RuleString> all_;
};

}  // namespace talvo::test
