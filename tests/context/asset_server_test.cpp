/*
 * Tests how a requested path becomes an embedded file and a response. asset_lookup_path trims one
 * leading and one trailing slash and percent-decodes. serve_asset then tries the exact key, the
 * key plus .html and the key plus /index.html, and finally serves /index.html, reporting each miss
 * to an optional callback. address_path strips origin, query and fragment from a full address
 * before serving. Other tests pin the table's contents and exact-match find, the content type
 * chosen by extension, the two response headers, and the errors for a table without the page and
 * for bytes that cannot be decompressed.
 */
#include "context/asset_server.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/app_context.h"
#include "context/asset_path.h"
#include "kit/case_name.h"

namespace talvo {
namespace {

// "/assets/index-" and eight characters of [A-Za-z0-9_-] before the extension.
bool is_hashed_bundle_name(std::string_view path, std::string_view extension) {
  // For "/assets/index-CjlYFmRN.js" the stem is 14 characters and ".js" is 3, so the slice between
  // them is the 8-character hash.
  constexpr std::string_view kStem = "/assets/index-";
  if (!path.starts_with(kStem) || !path.ends_with(extension)) return false;
  const std::string_view hash =
      path.substr(kStem.size(), path.size() - kStem.size() - extension.size());
  return hash.size() == 8 && std::ranges::all_of(hash, [](char c) {
           // The cast to unsigned char is needed because isalnum is undefined for negative char
           // values.
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
         });
}

// The quoted address that follows `opening` in the page, or "" when absent.
std::string address_after(const std::string& html, std::string_view opening,
                          std::string_view closing, std::size_t& position) {
  // position is written even on failure, so a missing opening leaves it at npos.
  position = html.find(opening);
  if (position == std::string::npos) return "";
  const std::size_t start = position + opening.size();
  const std::size_t end = html.find('"', start);
  // The closing text must start exactly at the first quote after the value, so a change in
  // attribute order or quoting returns an empty address.
  if (end == std::string::npos || html.compare(end, closing.size(), closing) != 0) return "";
  return html.substr(start, end - start);
}

std::string served_path(std::string_view request) {
  // Returns the served file's path, or the error text with a prefix so that it can never equal an
  // expected path.
  auto response = serve_asset(build_app_context(), request);
  return response ? std::string(response->path) : "error: " + response.error();
}

struct PathCase {
  const char* name;
  std::string request;
  const char* served;
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.name;
}

class AssetPathRules : public testing::TestWithParam<PathCase> {};

TEST_P(AssetPathRules, ServeTheFirstRowFound) {
  EXPECT_EQ(served_path(GetParam().request), GetParam().served);
}

// Each expected path shows which lookup step hit. "/index" is found by adding .html. "/INDEX.HTML"
// matches nothing because lookup is case-sensitive, so it falls back to the page. "/favicon.svg//"
// loses only one slash, misses as "/favicon.svg/" and falls back too. "/sounds/success%20.wav"
// decodes to a name with a space and also falls back.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetPathRules,
    testing::Values(PathCase{"root", "/", "/index.html"}, PathCase{"empty", "", "/index.html"},
                    PathCase{"page", "/index.html", "/index.html"},
                    PathCase{"page_trailing_slash", "/index.html/", "/index.html"},
                    PathCase{"page_without_extension", "/index", "/index.html"},
                    PathCase{"page_without_leading_slash", "index.html", "/index.html"},
                    PathCase{"sound", "/sounds/success.wav", "/sounds/success.wav"},
                    PathCase{"sound_trailing_slash", "/sounds/success.wav/", "/sounds/success.wav"},
                    PathCase{"favicon", "/favicon.svg", "/favicon.svg"},
                    PathCase{"escaped_letters", "/sounds/%73uccess%2Ewav", "/sounds/success.wav"},
                    PathCase{"escaped_slash", "/sounds%2Fsuccess.wav", "/sounds/success.wav"},
                    PathCase{"missing_sound", "/sounds/missing.wav", "/index.html"},
                    PathCase{"deep_link", "/quarantine/42", "/index.html"},
                    PathCase{"escaped_space", "/sounds/success%20.wav", "/index.html"},
                    PathCase{"upper_case", "/INDEX.HTML", "/index.html"},
                    PathCase{"only_one_trailing_slash_removed", "/favicon.svg//", "/index.html"},
                    PathCase{"only_one_leading_slash_removed", "//favicon.svg", "/index.html"}),
    test::CaseName());

struct LookupCase {
  const char* name;
  std::string request;
  std::string lookup;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
  *out << c.name;
}

class LookupPath : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupPath, TrimsDecodesAndDefaults) {
  EXPECT_EQ(asset_lookup_path(GetParam().request), GetParam().lookup);
}

// Lookup keys carry no leading slash, and an empty result becomes index.html. Decoding accepts
// upper and lower case hex and replaces invalid UTF-8 with U+FFFD, so the incomplete sequence
// %E2%82 before "x" becomes a single replacement character. A percent sign stays literal when two
// hex digits do not follow it, "+" is kept as is, and an escaped NUL stays inside the string. An
// escaped leading slash is still dropped, while an escaped trailing one stays.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupPath,
    testing::Values(LookupCase{"root", "/", "index.html"}, LookupCase{"empty", "", "index.html"},
                    LookupCase{"trailing_slash", "/a/b/", "a/b"},
                    LookupCase{"space", "/my%20file.txt", "my file.txt"},
                    LookupCase{"upper_case_hex", "/%C3%A9t%C3%A9", "été"},
                    LookupCase{"lower_case_hex", "/%c3%a9", "é"},
                    LookupCase{"invalid_utf8", "/caf%E9", "caf\uFFFD"},
                    LookupCase{"truncated_sequence", "/%E2%82x", "\uFFFDx"},
                    LookupCase{"not_hex", "/100%zz", "100%zz"},
                    LookupCase{"cut_short_escape", "/a%2", "a%2"},
                    LookupCase{"lone_percent", "/%", "%"}, LookupCase{"plus_kept", "/a+b", "a+b"},
                    // The slash is removed before decoding, so an escaped one stays.
                    LookupCase{"escaped_trailing_slash", "/a%2F", "a/"},
                    LookupCase{"escaped_leading_slash", "%2Fa", "a"},
                    LookupCase{"null_byte", "/a%00b", std::string("a\0b", 3)}),
    test::CaseName());

TEST(AssetLookup, TriesThePathThenHtmlThenIndexThenThePage) {
  // The callback receives each key that was tried and not found, in order, which exposes the
  // lookup sequence before the page fallback.
  std::vector<std::string> misses;
  const auto response = serve_asset(build_app_context(), "/sounds/",
                                    [&](std::string_view key) { misses.emplace_back(key); });
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->path, "/index.html");
  // "/sounds/" is trimmed to "sounds", so these three keys miss before /index.html is served.
  EXPECT_EQ(misses, (std::vector<std::string>{"/sounds", "/sounds.html", "/sounds/index.html"}));
}

TEST(AssetLookup, PopupAddressLoadsThePageWithoutTheFragment) {
  // Dropping the origin and the fragment leaves a key that hits the table directly.
  const std::string_view path = address_path("talvo://localhost/index.html#notify");
  EXPECT_EQ(path, "/index.html");
  std::vector<std::string> misses;
  const auto popup = serve_asset(build_app_context(), path,
                                 [&](std::string_view key) { misses.emplace_back(key); });
  const auto main = serve_asset(build_app_context(), "/index.html");
  ASSERT_TRUE(popup && main);
  // The streamed message is only evaluated when the expectation fails, so misses.front() is never
  // called on an empty vector.
  EXPECT_TRUE(misses.empty()) << misses.front();
  // An identical body shows that the fragment did not change which file was served.
  EXPECT_EQ(popup->body, main->body);
}

struct AddressCase {
  const char* name;
  std::string address;
  std::string path;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
  *out << c.name;
}

class AddressPath : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressPath, DropsOriginQueryAndFragment) {
  EXPECT_EQ(address_path(GetParam().address), GetParam().path);
}

// An address made only of the origin yields an empty path, which serving then treats like "/".
// Query and fragment are both cut off, and repeated slashes inside the path are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressPath,
    testing::Values(AddressCase{"origin_only", "talvo://localhost", ""},
                    AddressCase{"origin_slash", "talvo://localhost/", "/"},
                    AddressCase{"fragment", "talvo://localhost/index.html#notify", "/index.html"},
                    AddressCase{"query", "talvo://localhost/a.js?v=1#x", "/a.js"},
                    AddressCase{"fragment_after_origin", "talvo://localhost#notify", ""},
                    AddressCase{"relative", "index.html#notify", "index.html"},
                    AddressCase{"double_slash_in_path", "/a//b", "/a//b"}),
    test::CaseName());

TEST(AssetTable, HoldsTheTwelvePageFiles) {
  const AssetTable& table = embedded_assets();
  // There are twelve rows: the page, the favicon, eight sounds, one hashed script and one hashed
  // style sheet. The last two have no fixed names, so they are counted by pattern rather than
  // listed.
  ASSERT_EQ(table.rows.size(), 12u);
  std::vector<std::string> expected = {"/index.html", "/favicon.svg"};
  for (const char* sound : {"notification", "scan_complete", "warning", "error", "usb_detected",
                            "success", "threat_detected", "welcome"}) {
    expected.push_back(std::string("/sounds/") + sound + ".wav");
  }
  for (const std::string& path : expected) {
    const EmbeddedAsset* row = table.find(path);
    ASSERT_NE(row, nullptr) << path;
    EXPECT_EQ(row->path, path);
  }
  int scripts = 0;
  int style_sheets = 0;
  for (const EmbeddedAsset& row : table.rows) {
    // find must return a pointer into rows itself, not to an equal copy, so each row is reachable
    // by its own path.
    EXPECT_EQ(table.find(row.path), &row) << row.path;
    // Each bool adds 0 or 1 to its count.
    scripts += is_hashed_bundle_name(row.path, ".js");
    style_sheets += is_hashed_bundle_name(row.path, ".css");
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(style_sheets, 1);
}

TEST(AssetTable, FindsNothingButExactPaths) {
  const AssetTable& table = embedded_assets();
  // find does no trimming, decoding, suffixing or case folding; those steps belong to serve_asset.
  for (const char* path : {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML",
                           "/sounds/success.wav\n", "/sounds"}) {
    EXPECT_EQ(table.find(path), nullptr) << path;
  }
  // A default-constructed table, which has no rows, must answer null as well.
  EXPECT_EQ(AssetTable{}.find("/index.html"), nullptr);
}

TEST(AssetTable, PageNamesItsHashedScriptAndStyleSheet) {
  const auto page = serve_asset(build_app_context(), "/");
  ASSERT_TRUE(page);
  const std::string& html = page->body;
  std::size_t script_at = 0;
  std::size_t style_at = 0;
  const std::string script = address_after(html, R"(<script type="module" crossorigin src=")",
                                           R"("></script>)", script_at);
  const std::string style =
      address_after(html, R"(<link rel="stylesheet" crossorigin href=")", R"(">)", style_at);
  EXPECT_TRUE(is_hashed_bundle_name(script, ".js")) << html;
  EXPECT_TRUE(is_hashed_bundle_name(style, ".css")) << html;
  // The script tag must come before the style sheet link.
  EXPECT_LT(script_at, style_at);
  EXPECT_NE(embedded_assets().find(script), nullptr);
  EXPECT_NE(embedded_assets().find(style), nullptr);
  EXPECT_NE(html.find(R"(<html lang="en">)"), std::string::npos);
  EXPECT_NE(html.find(R"(<div id="root"></div>)"), std::string::npos);
  // There is no inline style element and no policy meta tag; the policy reaches the page as a
  // response header, as the response tests check.
  EXPECT_EQ(html.find("<style"), std::string::npos);
  EXPECT_EQ(html.find("Content-Security-Policy"), std::string::npos);
}

struct TypeCase {
  const char* name;
  std::string path;
  const char* content_type;
};

void PrintTo(const TypeCase& c, std::ostream* out) {
  *out << c.name;
}

class ContentTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, FollowTheExtension) {
  EXPECT_EQ(asset_content_type(GetParam().path), GetParam().content_type);
}

// The type comes from the extension of the last path segment only, so a dot inside a folder name
// gives the fallback type; the page type also carries a UTF-8 charset.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    testing::Values(TypeCase{"page", "/index.html", "text/html; charset=utf-8"},
                    TypeCase{"script", "/assets/index-CjlYFmRN.js", "text/javascript"},
                    TypeCase{"style_sheet", "/assets/index-Bxkc7uw2.css", "text/css"},
                    TypeCase{"favicon", "/favicon.svg", "image/svg+xml"},
                    TypeCase{"sound", "/sounds/error.wav", "audio/wav"},
                    TypeCase{"unknown", "/notes.txt", "application/octet-stream"},
                    TypeCase{"dot_in_folder_only", "/a.js/file", "application/octet-stream"}),
    test::CaseName());

TEST(AssetResponse, EveryRowIsServedWithItsTypeAndTheOriginHeaders) {
  const AppContext context = build_app_context();
  for (const EmbeddedAsset& row : embedded_assets().rows) {
    // The context overload serves with the configured policy.
    const auto response = serve_asset(context, row.path);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->path, row.path);
    EXPECT_EQ(response->content_type, asset_content_type(row.path));
    EXPECT_FALSE(response->body.empty());
    // There are exactly two headers, in this order: the allowed origin, then the policy copied
    // unchanged from the configuration.
    ASSERT_EQ(response->headers.size(), 2u);
    EXPECT_EQ(response->headers[0].name, "Access-Control-Allow-Origin");
    EXPECT_EQ(response->headers[0].value, "talvo://localhost");
    EXPECT_EQ(response->headers[1].name, "Content-Security-Policy");
    EXPECT_EQ(response->headers[1].value, *context.config.content_security_policy);
  }
}

TEST(AssetResponse, NoPolicyHeaderWithoutAPolicy) {
  // This overload takes the table and an optional policy directly; with no policy, the policy
  // header is left out entirely rather than sent empty.
  const auto response = serve_asset(embedded_assets(), "/", std::nullopt);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->headers.size(), 1u);
  EXPECT_EQ(response->headers[0].name, "Access-Control-Allow-Origin");
}

TEST(AssetResponse, FailsWhenEvenThePageIsMissing) {
  // The empty table misses every step, including the page fallback, and the error names the
  // original request rather than /index.html.
  const auto response = serve_asset(AssetTable{}, "/x", std::nullopt);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "fichier introuvable : /x");
}

TEST(AssetResponse, DamagedStreamIsAnErrorNotAnEmptyFile) {
  // These bytes cannot be decompressed, and they sit in a one-row table whose hash key and single
  // displacement are zero.
  static constexpr unsigned char kDamaged[] = {0x1b, 0xff, 0xff, 0xff};
  static constexpr EmbeddedAsset kRows[] = {{"/index.html", kDamaged}};
  static constexpr Displacement kDisplacements[] = {{0, 0}};
  const AssetTable table{kRows, 0, kDisplacements};
  // The failure must come back as an error naming the row's path, not as a successful empty body.
  const auto response = serve_asset(table, "/", std::nullopt);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("/index.html : décompression impossible"))
      << response.error();
}

}  // namespace
}  // namespace talvo
