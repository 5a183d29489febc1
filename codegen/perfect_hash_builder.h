#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "context/asset_hash.h"

namespace talvo::codegen {

// A minimal perfect hash over a fixed set of keys (hash, displace and
// compress): `slots[i]` is the index of the key that lands in slot i.
struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slots;
};

// Deterministic: the same keys always give the same hash. Fails on duplicate
// keys, or when no hash key among the ones tried works.
std::expected<PerfectHash, std::string> build_perfect_hash(std::span<const std::string> keys);

}  // namespace talvo::codegen
