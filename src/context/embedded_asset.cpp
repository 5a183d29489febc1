/*
 * Looks up a path in the perfect-hash table. One hash picks a displacement bucket and the
 * displacement picks a row. A final path comparison confirms the hit, because an unknown path
 * still lands on some row.
 */
#include "context/embedded_asset.h"

namespace talvo {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // Both sizes are used as modulo divisors below, so an empty table returns null first.
  if (rows.empty() || displacements.empty()) return nullptr;
  const PathHashes hashes = path_hashes(key, path);
  const Displacement displacement = displacements[hashes.bucket % displacements.size()];
  const EmbeddedAsset& row = rows[displaced_slot(hashes, displacement, rows.size())];
  return row.path == path ? &row : nullptr;
}

}  // namespace talvo
