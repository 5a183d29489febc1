#include "engine/literal_prefilter.h"

#include <hs/hs.h>

#include <limits>

#include <fmt/format.h>

namespace talvo {
namespace {

struct CompileErrorFree {
  void operator()(hs_compile_error_t* error) const { hs_free_compile_error(error); }
};

// Ends the scan at the first literal found.
int stop_at_first(unsigned int, unsigned long long, unsigned long long, unsigned int, void*) {
  return 1;
}

}  // namespace

void HyperscanDatabaseFree::operator()(hs_database* database) const {
  hs_free_database(database);
}

void HyperscanScratchFree::operator()(hs_scratch* scratch) const {
  hs_free_scratch(scratch);
}

std::expected<LiteralPrefilter, std::string> LiteralPrefilter::build(
    const std::vector<RuleLiteral>& literals) {
  if (!prefilter_platform_ready()) {
    return std::unexpected(
        std::string("ce processeur ne fait pas tourner Hyperscan (SSSE3 manque)"));
  }
  if (literals.empty()) return std::unexpected(std::string("les règles n’ont aucune chaîne"));
  std::vector<const char*> expressions;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags;
  for (const RuleLiteral& literal : literals) {
    expressions.push_back(literal.bytes.data());
    lengths.push_back(literal.bytes.size());
    flags.push_back(HS_FLAG_SINGLEMATCH | (literal.nocase ? HS_FLAG_CASELESS : 0u));
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* raw_error = nullptr;
  const hs_error_t compiled = hs_compile_lit_multi(
      expressions.data(), flags.data(), nullptr, lengths.data(),
      static_cast<unsigned>(literals.size()), HS_MODE_BLOCK, nullptr, &database, &raw_error);
  const std::unique_ptr<hs_compile_error_t, CompileErrorFree> error(raw_error);
  LiteralPrefilter prefilter;
  prefilter.database_.reset(database);
  if (compiled != HS_SUCCESS) {
    const char* message = error && error->message ? error->message : "erreur inconnue";
    return std::unexpected(fmt::format("Hyperscan n’a pas compilé les chaînes : {}", message));
  }
  hs_scratch_t* scratch = nullptr;
  if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) {
    return std::unexpected(std::string("Hyperscan n’a pas eu la mémoire d’une analyse"));
  }
  prefilter.scratch_.reset(scratch);
  return prefilter;
}

PrefilterScratch LiteralPrefilter::make_scratch() const {
  hs_scratch_t* scratch = nullptr;
  if (hs_clone_scratch(scratch_.get(), &scratch) != HS_SUCCESS) return nullptr;
  return PrefilterScratch(scratch);
}

bool LiteralPrefilter::holds_a_literal(std::span<const unsigned char> bytes,
                                       hs_scratch* scratch) const {
  // Every literal has at least one byte.
  if (bytes.empty()) return false;
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) return true;
  const hs_error_t scanned =
      hs_scan(database_.get(), reinterpret_cast<const char*>(bytes.data()),
              static_cast<unsigned int>(bytes.size()), 0, scratch, stop_at_first, nullptr);
  return scanned != HS_SUCCESS;
}

}  // namespace talvo
