/*
 * Assembles the program's context once from the configuration, the package metadata, the built-in
 * icon and the asset table. Asset requests are forwarded to the generic server together with the
 * configured security policy.
 */
#include "context/app_context.h"

#include "context/build_settings.h"

namespace talvo {

AppContext build_app_context() {
  AppContext context;
  context.config = app_config();
  context.package = {std::string(kProductName),
                     std::string(program_version()),
                     {"L’équipe TALVO"},
                     "Antivirus de bureau : analyses, protection en temps réel et outils système."};
  // Stores the addresses of built-in objects; the context does not own them.
  context.default_icon = &default_window_icon();
  context.assets = &embedded_assets();
  return context;
}

std::expected<AssetResponse, std::string> serve_asset(const AppContext& context,
                                                      std::string_view request_path,
                                                      const AssetMissLog& log_miss) {
  // Dereferences `assets` without a check, so the context must come from build_app_context, or
  // have assets set, before any request is served.
  return serve_asset(*context.assets, request_path, context.config.content_security_policy,
                     log_miss);
}

}  // namespace talvo
