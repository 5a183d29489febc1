#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/detections.h"
#include "engine/rule_set.h"

struct YR_SCAN_CONTEXT;  // what libyara calls a scanner

namespace talvo {

// One libyara scanner over shared compiled rules, for one scan call and one
// thread, with its own room for the prefilter's scans. The list of matching
// rules is reused from file to file.
class RuleScanner {
 public:
  // Throws std::bad_alloc when libyara has no memory for a scanner.
  explicit RuleScanner(const RuleSet& rules);
  RuleScanner(const RuleScanner&) = delete;
  RuleScanner& operator=(const RuleScanner&) = delete;
  ~RuleScanner();

  // The rules that match the bytes, or none when matching failed. The answer
  // stays valid until the next call. Bytes that hold none of the prefilter's
  // literals match nothing and do not reach libyara.
  std::optional<MatchedRules> match(std::span<const unsigned char> bytes);

  // A head read piece by piece: with a prefilter, `start_pieces` and then
  // `clean_so_far` for each piece in order tell whether the head holds one of
  // its literals, without holding the head whole. False from `start_pieces`
  // without a prefilter or without memory for it: the head is then matched
  // whole. False from `clean_so_far` once the pieces hold a literal: the
  // head must then be matched whole to know.
  bool start_pieces();
  bool clean_so_far(std::span<const unsigned char> piece);

  // How many buffers went to libyara so far.
  std::size_t libyara_scans() const { return libyara_scans_; }

 private:
  static int on_message(YR_SCAN_CONTEXT* context, int message, void* data, void* self);

  YR_SCAN_CONTEXT* scanner_ = nullptr;
  const LiteralPrefilter* prefilter_ = nullptr;
  PrefilterScratch scratch_;
  PrefilterStream stream_;
  std::vector<const YR_RULE*> matched_;
  std::size_t libyara_scans_ = 0;
  bool failed_ = false;
};

}  // namespace talvo
