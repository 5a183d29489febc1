#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "context/asset_hash.h"

namespace talvo {

// One file of the page, as the build embedded it.
struct EmbeddedAsset {
  std::string_view path;                   // on the private origin, with a leading "/"
  std::span<const unsigned char> content;  // one standard Brotli stream
};

// The rows stand in hash order; `find` costs one hash and one comparison.
struct AssetTable {
  std::span<const EmbeddedAsset> rows;
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;

  // The row whose path is exactly `path`, or null.
  const EmbeddedAsset* find(std::string_view path) const;
};

// The table generated from the page files and the sounds at build time.
const AssetTable& embedded_assets();

}  // namespace talvo
