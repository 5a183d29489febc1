#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/rule_literals.h"

struct hs_database;
struct hs_scratch;
struct hs_stream;

namespace talvo {

struct HyperscanDatabaseFree {
  void operator()(hs_database* database) const;
};
struct HyperscanScratchFree {
  void operator()(hs_scratch* scratch) const;
};
using PrefilterScratch = std::unique_ptr<hs_scratch, HyperscanScratchFree>;
struct HyperscanStreamClose {
  void operator()(hs_stream* stream) const;
};
using PrefilterStream = std::unique_ptr<hs_stream, HyperscanStreamClose>;

// A Hyperscan database of literals, run over a buffer before libyara: a
// buffer that holds none of them is known to match no rule.
class LiteralPrefilter {
 public:
  // Fails with the reason when this processor cannot run Hyperscan, or
  // Hyperscan cannot compile the literals or make room for a scan.
  static std::expected<LiteralPrefilter, std::string> build(
      const std::vector<RuleLiteral>& literals);

  // One scan's working room, for one thread at a time; none when memory ran
  // out.
  PrefilterScratch make_scratch() const;

  // False only when the scan ran to its end without finding any literal;
  // true on a find, and when it could not run.
  bool holds_a_literal(std::span<const unsigned char> bytes, hs_scratch* scratch) const;

  // The same over bytes that come piece by piece, a literal across two
  // pieces included: one stream per run of pieces; none when memory ran out.
  PrefilterStream open_stream() const;
  // Once true, the stream takes no more pieces.
  bool piece_holds_a_literal(hs_stream* stream, std::span<const unsigned char> piece,
                             hs_scratch* scratch) const;

 private:
  LiteralPrefilter() = default;

  std::unique_ptr<hs_database, HyperscanDatabaseFree> database_;
  std::unique_ptr<hs_database, HyperscanDatabaseFree> stream_database_;
  PrefilterScratch scratch_;  // the one each scan's is cloned from
};

// Whether this processor runs the Hyperscan library (it needs SSSE3). A
// program of the tests puts its own answer in place of this one at link time.
bool prefilter_platform_ready();

}  // namespace talvo
