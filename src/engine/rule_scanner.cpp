#include "engine/rule_scanner.h"

#include <mutex>
#include <new>

#include <yara.h>

#include "logs/startup_log.h"

namespace talvo {
namespace {

void note_scanner_without_prefilter() {
  static std::once_flag once;
  std::call_once(once, [] {
    log_startup(
        "analyse : pas de mémoire pour le préfiltre des chaînes d’un fil d’analyse ; ce fil passe "
        "chaque fichier à libyara");
  });
}

}  // namespace

RuleScanner::RuleScanner(const RuleSet& rules) {
  if (yr_scanner_create(rules.yara, &scanner_) != ERROR_SUCCESS) throw std::bad_alloc();
  yr_scanner_set_callback(scanner_, &RuleScanner::on_message, this);
  // Only heap buffers are matched, never mapped files, so libyara's crash
  // guard has nothing to catch; it would swap process-wide signal handlers at
  // every file, racing between scanning threads. Setting flags replaces the
  // defaults, so matching rules are asked for again.
  yr_scanner_set_flags(scanner_, SCAN_FLAGS_NO_TRYCATCH | SCAN_FLAGS_REPORT_RULES_MATCHING);
  matched_.reserve(16);
  if (rules.prefilter != nullptr) {
    scratch_ = rules.prefilter->make_scratch();
    // Without room of its own, this scanner gives every buffer to libyara.
    if (scratch_) {
      prefilter_ = rules.prefilter;
    } else {
      note_scanner_without_prefilter();
    }
  }
}

RuleScanner::~RuleScanner() {
  yr_scanner_destroy(scanner_);
}

// Runs inside libyara: nothing may throw through it.
int RuleScanner::on_message(YR_SCAN_CONTEXT*, int message, void* data, void* self) {
  if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
  auto& scanner = *static_cast<RuleScanner*>(self);
  try {
    scanner.matched_.push_back(static_cast<const YR_RULE*>(data));
    return CALLBACK_CONTINUE;
  } catch (...) {
    scanner.failed_ = true;
    return CALLBACK_ERROR;
  }
}

bool RuleScanner::start_pieces() {
  if (prefilter_ == nullptr) return false;
  stream_ = prefilter_->open_stream();
  return stream_ != nullptr;
}

bool RuleScanner::clean_so_far(std::span<const unsigned char> piece) {
  if (!stream_) return false;
  if (!prefilter_->piece_holds_a_literal(stream_.get(), piece, scratch_.get())) return true;
  stream_.reset();
  return false;
}

std::optional<MatchedRules> RuleScanner::match(std::span<const unsigned char> bytes) {
  matched_.clear();
  failed_ = false;
  if (prefilter_ != nullptr && !prefilter_->holds_a_literal(bytes, scratch_.get())) {
    return MatchedRules{matched_, 0};
  }
  ++libyara_scans_;
  // An empty file has no buffer yet; libyara still wants an address.
  static const unsigned char nothing = 0;
  const unsigned char* data = bytes.empty() ? &nothing : bytes.data();
  const int result = yr_scanner_scan_mem(scanner_, data, bytes.size());
  if (result != ERROR_SUCCESS || failed_) return std::nullopt;
  return MatchedRules{matched_, 0};
}

}  // namespace talvo
