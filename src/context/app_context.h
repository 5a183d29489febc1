#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.h"
#include "context/asset_server.h"
#include "context/embedded_asset.h"
#include "context/window_icon.h"

namespace talvo {

struct PackageInfo {
  std::string name;
  std::string version;
  std::vector<std::string> authors;
  std::string description;
};

// Everything the desktop layer needs to start the program. Built once, never
// changed; the icon and the asset table are built into the executable.
struct AppContext {
  AppConfig config;
  PackageInfo package;
  const WindowIcon* default_icon = nullptr;
  const AssetTable* assets = nullptr;
  // Permissions: see permissions.h (one fixed grant to `main` and `notify`).
};

// Assembles the context; fails only by running out of memory.
AppContext build_app_context();

// Serves one request of the private origin from the context's table, with the
// context's security policy.
std::expected<AssetResponse, std::string> serve_asset(const AppContext& context,
                                                      std::string_view request_path,
                                                      const AssetMissLog& log_miss = {});

}  // namespace talvo
