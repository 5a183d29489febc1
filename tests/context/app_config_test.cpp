/*
 * Checks the values the program is assembled with: the context that bundles configuration, package
 * data, window icon and embedded asset table; the single main window's size and behaviour flags;
 * the content security policy; and the build-time addresses. The context test compares the icon
 * and the asset table by address, so build_app_context must hand out references to the shared
 * default_window_icon() and embedded_assets() objects rather than copies of them.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include "context/build_settings.h"

namespace talvo {
namespace {

TEST(AppContext, CarriesTheProductVersionIconAndAssets) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.config.product_name, "TALVO Antivirus");
  EXPECT_EQ(context.config.version, "1.0.7");
  EXPECT_EQ(context.package.version, "1.0.7");
  EXPECT_EQ(context.package.name, "TALVO Antivirus");
  EXPECT_EQ(context.config.identifier, "com.example.talvo");
  EXPECT_EQ(context.default_icon, &default_window_icon());
  EXPECT_EQ(context.assets, &embedded_assets());
}

TEST(AppConfig, HasOnlyTheMainWindowCreatedHiddenAndCentred) {
  const AppConfig config = app_config();
  ASSERT_EQ(config.windows.size(), 1u);
  // Only the main window is declared, and a lookup of the popup label returns null, so that window
  // is not part of the start-up configuration.
  EXPECT_EQ(config.window("notify"), nullptr);
  const WindowConfig* main = config.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->page, "index.html");
  EXPECT_EQ(main->title, "TALVO Antivirus");
  EXPECT_TRUE(main->create_at_start);
  // The window exists from launch but starts hidden.
  EXPECT_FALSE(main->visible);
  EXPECT_EQ(main->width, 1320);
  EXPECT_EQ(main->height, 860);
  EXPECT_EQ(main->min_width, 1080);
  EXPECT_EQ(main->min_height, 700);
  // Each field reads false only when it is unset or zero, so the window has no maximum size and no
  // fixed position, and placement is left to the centring flag.
  EXPECT_FALSE(main->max_width || main->max_height);
  EXPECT_TRUE(main->centered);
  EXPECT_FALSE(main->x || main->y);
}

TEST(AppConfig, MainWindowFlags) {
  const AppConfig config = app_config();
  const WindowConfig& w = config.windows.front();
  // An ordinary framed window that can be resized and maximized.
  EXPECT_TRUE(w.decorations && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.focus_on_show && w.focusable && w.shadow && w.file_drop_events);
  EXPECT_TRUE(w.link_preview && w.autofill);
  EXPECT_FALSE(w.prevent_overflow || w.fullscreen || w.maximized || w.transparent);
  EXPECT_FALSE(w.always_on_top || w.always_on_bottom || w.visible_on_all_workspaces);
  EXPECT_FALSE(w.content_protected || w.skip_taskbar);
  EXPECT_FALSE(w.zoom_hotkeys || w.browser_extensions || w.private_browsing);
  EXPECT_FALSE(w.secure_scheme || w.javascript_disabled);
}

TEST(AppConfig, ServesWithAPolicyThatKeepsThePageOnItsOrigin) {
  // .value() throws if no policy is configured, and the test then fails rather than passing
  // silently.
  const std::string policy = app_config().content_security_policy.value();
  for (const char* directive :
       {"script-src 'self' talvo://localhost;", "media-src 'self' talvo://localhost blob:;",
        "object-src 'none';", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  }
  // The search covers the whole policy string, so no directive, listed or not, may contain an
  // 'unsafe-' keyword.
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
}

TEST(BuildSettings, AddressesDefaultToTheReservedHost) {
  EXPECT_EQ(program_version(), "1.0.7");
  // Only the shape of the addresses is pinned: a secure scheme, an API path suffix on the update
  // base, and a download page that is a page rather than a direct installer file.
  EXPECT_TRUE(default_update_base_address().starts_with("https://"));
  EXPECT_TRUE(default_update_base_address().ends_with("/api/v1"));
  EXPECT_TRUE(download_page_address().starts_with("https://"));
  EXPECT_FALSE(download_page_address().ends_with(".exe"));
}

}  // namespace
}  // namespace talvo
