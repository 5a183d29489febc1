/*
 * Compiles the rules' literals twice with Hyperscan, once as a block database for whole buffers
 * and once as a stream database for bytes that come in pieces. Both use the same literals and
 * flags. `build` sizes one scratch for both databases, and `make_scratch` clones it for each scan.
 * A scan stops at its first find, and every non-success return is read as holding a literal, so a
 * buffer is only called clean when a scan ran to its end.
 */
#include "engine/literal_prefilter.h"

#include <hs/hs.h>

#include <limits>
#include <utility>

#include <fmt/format.h>

namespace talvo {
namespace {

struct CompileErrorFree {
  void operator()(hs_compile_error_t* error) const { hs_free_compile_error(error); }
};

// Ends the scan at the first literal found.
int stop_at_first(unsigned int, unsigned long long, unsigned long long, unsigned int, void*) {
  // A nonzero return makes Hyperscan end the scan with a non-success code, which the callers read
  // as a find.
  return 1;
}

}  // namespace

void HyperscanDatabaseFree::operator()(hs_database* database) const {
  hs_free_database(database);
}

void HyperscanScratchFree::operator()(hs_scratch* scratch) const {
  hs_free_scratch(scratch);
}

void HyperscanStreamClose::operator()(hs_stream* stream) const {
  // No scratch: the end of the stream reports nothing.
  hs_close_stream(stream, nullptr, nullptr, nullptr);
}

namespace {

using Database = std::unique_ptr<hs_database_t, HyperscanDatabaseFree>;

std::expected<Database, std::string> compile_literals(const std::vector<RuleLiteral>& literals,
                                                      unsigned mode) {
  // These are parallel arrays indexed by literal. The ids pointer passed below is null, so every
  // literal gets id 0; that is enough, since only whether any literal matched is used.
  std::vector<const char*> expressions;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags;
  for (const RuleLiteral& literal : literals) {
    // Lengths are passed with the bytes, so a literal holding zero bytes is kept whole. The
    // literals must outlive the compile call.
    expressions.push_back(literal.bytes.data());
    lengths.push_back(literal.bytes.size());
    // SINGLEMATCH reports each literal at most once per scan.
    flags.push_back(HS_FLAG_SINGLEMATCH | (literal.nocase ? HS_FLAG_CASELESS : 0u));
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* raw_error = nullptr;
  const hs_error_t compiled = hs_compile_lit_multi(
      expressions.data(), flags.data(), nullptr, lengths.data(),
      static_cast<unsigned>(literals.size()), mode, nullptr, &database, &raw_error);
  // The error record and the database are both owned before the result is checked, so each is
  // released on every return path.
  const std::unique_ptr<hs_compile_error_t, CompileErrorFree> error(raw_error);
  Database owned(database);
  if (compiled != HS_SUCCESS) {
    // Hyperscan may fail without an error record or message; a fixed text stands in for the reason
    // then.
    const char* message = error && error->message ? error->message : "erreur inconnue";
    return std::unexpected(fmt::format("Hyperscan n’a pas compilé les chaînes : {}", message));
  }
  return owned;
}

}  // namespace

std::expected<LiteralPrefilter, std::string> LiteralPrefilter::build(
    const std::vector<RuleLiteral>& literals) {
  if (!prefilter_platform_ready()) {
    return std::unexpected(
        std::string("ce processeur ne fait pas tourner Hyperscan (SSSE3 manque)"));
  }
  // An empty list would leave Hyperscan nothing to compile.
  if (literals.empty()) return std::unexpected(std::string("les règles n’ont aucune chaîne"));
  LiteralPrefilter prefilter;
  // The block database is compiled first, then the stream one. If either fails, the call returns
  // its reason and drops whatever was already built.
  for (const auto& [mode, database] : {std::pair{HS_MODE_BLOCK, &prefilter.database_},
                                       std::pair{HS_MODE_STREAM, &prefilter.stream_database_}}) {
    std::expected<Database, std::string> compiled = compile_literals(literals, mode);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    *database = std::move(*compiled);
  }
  // One scratch serves both databases.
  hs_scratch_t* scratch = nullptr;
  // The second call grows the same scratch to fit the stream database, so one scratch suits both.
  // If either call fails, the partly made scratch is freed.
  if (hs_alloc_scratch(prefilter.database_.get(), &scratch) != HS_SUCCESS ||
      hs_alloc_scratch(prefilter.stream_database_.get(), &scratch) != HS_SUCCESS) {
    hs_free_scratch(scratch);
    return std::unexpected(std::string("Hyperscan n’a pas eu la mémoire d’une analyse"));
  }
  prefilter.scratch_.reset(scratch);
  return prefilter;
}

PrefilterScratch LiteralPrefilter::make_scratch() const {
  hs_scratch_t* scratch = nullptr;
  // The clone is sized for both databases like its source. A null result means the clone failed.
  if (hs_clone_scratch(scratch_.get(), &scratch) != HS_SUCCESS) return nullptr;
  return PrefilterScratch(scratch);
}

bool LiteralPrefilter::holds_a_literal(std::span<const unsigned char> bytes,
                                       hs_scratch* scratch) const {
  // Every literal has at least one byte.
  if (bytes.empty()) return false;
  // A buffer longer than Hyperscan's unsigned length can take is reported as holding a literal. It
  // is then matched whole rather than skipped.
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) return true;
  const hs_error_t scanned =
      hs_scan(database_.get(), reinterpret_cast<const char*>(bytes.data()),
              static_cast<unsigned int>(bytes.size()), 0, scratch, stop_at_first, nullptr);
  // A find ends the scan as terminated, and any other error also gives true.
  return scanned != HS_SUCCESS;
}

PrefilterStream LiteralPrefilter::open_stream() const {
  hs_stream_t* stream = nullptr;
  // The stream is opened with no flags. A null result means Hyperscan could not open it.
  if (hs_open_stream(stream_database_.get(), 0, &stream) != HS_SUCCESS) return nullptr;
  return PrefilterStream(stream);
}

bool LiteralPrefilter::piece_holds_a_literal(hs_stream* stream,
                                             std::span<const unsigned char> piece,
                                             hs_scratch* scratch) const {
  if (piece.empty()) return false;
  // As in the block scan, a piece too long for an unsigned length counts as holding a literal.
  if (piece.size() > std::numeric_limits<unsigned int>::max()) return true;
  const hs_error_t scanned =
      hs_scan_stream(stream, reinterpret_cast<const char*>(piece.data()),
                     static_cast<unsigned int>(piece.size()), 0, scratch, stop_at_first, nullptr);
  // A find terminates the stream, which is why it takes no more pieces afterwards.
  return scanned != HS_SUCCESS;
}

}  // namespace talvo
