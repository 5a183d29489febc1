#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_asset.h"

namespace talvo {

// The page's own origin: the files are fetched with CORS (module scripts and
// style sheets carry `crossorigin`), so each answer names it.
inline constexpr std::string_view kPageOrigin = "talvo://localhost";

struct ResponseHeader {
  std::string_view name;
  std::string value;
};

// What the web view's scheme handler answers for one request.
struct AssetResponse {
  std::string_view path;  // the table row served
  std::string body;       // decompressed
  std::string_view content_type;
  std::vector<ResponseHeader> headers;
};

// Called with each table key that was tried and not found (debug logging).
using AssetMissLog = std::function<void(std::string_view key)>;

// "text/html; charset=utf-8", "text/javascript", "text/css", "image/svg+xml" or
// "audio/wav" after the file's extension; "application/octet-stream" otherwise.
std::string_view asset_content_type(std::string_view path);

// Serves one request path (the address without its query and fragment): every
// path that names no file yields the page. Fails only when even the page is
// missing or a stream cannot be decompressed.
std::expected<AssetResponse, std::string> serve_asset(
    const AssetTable& table, std::string_view request_path,
    std::optional<std::string_view> content_security_policy, const AssetMissLog& log_miss = {});

}  // namespace talvo
