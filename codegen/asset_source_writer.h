#pragma once

#include <span>
#include <string>

#include "perfect_hash_builder.h"

namespace talvo::codegen {

struct PackedAsset {
  std::string path;
  std::string stream;  // Brotli
};

// C++ source defining `talvo::embedded_assets()`: the rows in slot order,
// their streams as byte arrays, and the hash key with its displacements.
std::string asset_table_source(std::span<const PackedAsset> assets, const PerfectHash& hash);

}  // namespace talvo::codegen
