#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/detections.h"

struct YR_RULES;
struct YR_SCAN_CONTEXT;  // what libyara calls a scanner

namespace talvo {

// One libyara scanner over shared compiled rules, for one scan call and one
// thread. The list of matching rules is reused from file to file.
class RuleScanner {
 public:
  // Throws std::bad_alloc when libyara has no memory for a scanner.
  explicit RuleScanner(YR_RULES* rules);
  RuleScanner(const RuleScanner&) = delete;
  RuleScanner& operator=(const RuleScanner&) = delete;
  ~RuleScanner();

  // The rules that match the bytes, or none when matching failed. The answer
  // stays valid until the next call.
  std::optional<MatchedRules> match(std::span<const unsigned char> bytes);

 private:
  static int on_message(YR_SCAN_CONTEXT* context, int message, void* data, void* self);

  YR_SCAN_CONTEXT* scanner_ = nullptr;
  std::vector<const YR_RULE*> matched_;
  bool failed_ = false;
};

}  // namespace talvo
