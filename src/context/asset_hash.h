#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The perfect hash of the embedded asset table. The build-time embedder and the
// run-time lookup both include this header, so the two can never disagree.
namespace talvo {

struct PathHashes {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

constexpr std::uint64_t mix64(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xbf58476d1ce4e5b9ULL;
  value ^= value >> 27;
  value *= 0x94d049bb133111ebULL;
  value ^= value >> 31;
  return value;
}

// FNV-1a over the path, seeded with the table's key, then mixed into three
// independent 32-bit parts.
constexpr PathHashes path_hashes(std::uint64_t key, std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ key;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  const std::uint64_t first = mix64(hash);
  const std::uint64_t second = mix64(first ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(first >> 32), static_cast<std::uint32_t>(first),
          static_cast<std::uint32_t>(second)};
}

// Unsigned 32-bit arithmetic wraps, which the builder relies on as well.
constexpr std::size_t displaced_slot(const PathHashes& hashes, Displacement displacement,
                                     std::size_t rows) {
  const std::uint32_t mixed = displacement.d2 + hashes.f1 * displacement.d1 + hashes.f2;
  return mixed % rows;
}

}  // namespace talvo
