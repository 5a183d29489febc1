/*
 * Builds a minimal perfect hash by hash and displace. For one hash key, every path is hashed once
 * and the keys are grouped into buckets of about five. The buckets are placed largest first, each
 * getting a displacement pair that sends all its keys to free, distinct slots. There are as many
 * slots as keys, so a complete placement fills every slot. When any bucket cannot be placed, the
 * whole attempt is dropped and the next key from mix64 is tried, up to kHashKeysTried times.
 */
#include "perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace talvo::codegen {
namespace {

constexpr std::size_t kKeysPerBucket = 5;
constexpr int kHashKeysTried = 10000;

struct Attempt {
  std::vector<PathHashes> hashes;
  std::vector<std::vector<std::size_t>> buckets;  // key indexes
};

// A key's bucket is its hashes.bucket modulo bucket_count. The hashes are kept by key index so
// that placement reuses them for every displacement tried.
Attempt hash_all(std::uint64_t key, std::span<const std::string> keys, std::size_t bucket_count) {
  Attempt attempt{{}, std::vector<std::vector<std::size_t>>(bucket_count)};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    attempt.hashes.push_back(path_hashes(key, keys[i]));
    attempt.buckets[attempt.hashes.back().bucket % bucket_count].push_back(i);
  }
  return attempt;
}

// Places the keys of one bucket in free, distinct slots, or reports none found.
bool place_bucket(const Attempt& attempt, std::span<const std::size_t> bucket,
                  Displacement& displacement, std::vector<std::optional<std::size_t>>& slots) {
  // Tries every (d1, d2) pair below the slot count, with d1 outermost, and takes the first that
  // fits. With 12 keys that is up to 144 pairs. The fixed order keeps the result deterministic.
  const auto rows = static_cast<std::uint32_t>(slots.size());
  std::vector<std::size_t> taken;
  for (std::uint32_t d1 = 0; d1 < rows; ++d1) {
    for (std::uint32_t d2 = 0; d2 < rows; ++d2) {
      taken.clear();
      for (const std::size_t index : bucket) {
        const std::size_t slot = displaced_slot(attempt.hashes[index], {d1, d2}, rows);
        // The break leaves `taken` shorter than the bucket, and the size check below rejects that
        // pair. An empty bucket fits at once with {0, 0}.
        if (slots[slot] || std::ranges::find(taken, slot) != taken.end()) break;
        taken.push_back(slot);
      }
      if (taken.size() != bucket.size()) continue;
      for (std::size_t i = 0; i < bucket.size(); ++i) slots[taken[i]] = bucket[i];
      displacement = {d1, d2};
      return true;
    }
  }
  return false;
}

std::optional<PerfectHash> try_key(std::uint64_t key, std::span<const std::string> keys) {
  // Rounds up: 12 keys give (12 + 4) / 5 = 3 buckets.
  const std::size_t bucket_count = (keys.size() + kKeysPerBucket - 1) / kKeysPerBucket;
  const Attempt attempt = hash_all(key, keys, bucket_count);

  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets are hardest to fit, so they go first while most slots are free. The stable sort
  // keeps equal sizes in bucket index order, which keeps the build reproducible.
  std::ranges::stable_sort(order, std::greater{},
                           [&](std::size_t b) { return attempt.buckets[b].size(); });

  PerfectHash result{key, std::vector<Displacement>(bucket_count), {}};
  std::vector<std::optional<std::size_t>> slots(keys.size());
  for (const std::size_t bucket : order) {
    if (!place_bucket(attempt, attempt.buckets[bucket], result.displacements[bucket], slots)) {
      return std::nullopt;
    }
  }
  // Every slot holds a value here. The buckets cover each key once, and the slot count equals the
  // key count.
  for (const auto& slot : slots) result.slots.push_back(*slot);
  return result;
}

}  // namespace

std::expected<PerfectHash, std::string> build_perfect_hash(std::span<const std::string> keys) {
  if (keys.empty()) return std::unexpected("no keys to hash");
  // Equal keys hash identically, so they could never reach distinct slots.
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) {
    return std::unexpected("duplicate keys");
  }
  std::uint64_t key = 0x5441'4C56'4F00'0000ULL;  // fixed start: the build is reproducible
  for (int tried = 0; tried < kHashKeysTried; ++tried) {
    if (auto found = try_key(key, keys)) return *found;
    // Derives the next candidate from the last one, so the sequence of keys tried is the same on
    // every run.
    key = mix64(key + 1);
  }
  return std::unexpected("no perfect hash found");
}

}  // namespace talvo::codegen
