/*
 * Answers one private-origin request. It builds candidate keys from the path, takes the first
 * table row found, decompresses it, and attaches the content type, the origin header and, when
 * given, the security policy. Every key tried before a hit is reported to the optional miss log.
 */
#include "context/asset_server.h"

#include "context/asset_path.h"
#include "context/brotli_decode.h"
#include "platform/base/unicode.h"

namespace talvo {
namespace {

// Takes the text after the last dot of the last path segment. So "/a.b/c" has no extension and
// "/x.tar.gz" gives "gz".
std::string_view extension_of(std::string_view path) {
  const auto name_start = path.rfind('/');
  const std::string_view name =
      name_start == std::string_view::npos ? path : path.substr(name_start + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

const EmbeddedAsset* find_first(const AssetTable& table, std::string_view request_path,
                                const AssetMissLog& log_miss) {
  // The last candidate is always "/index.html", so paths that name no file fall back to the page.
  for (const std::string& key : asset_candidates(asset_lookup_path(request_path))) {
    if (const EmbeddedAsset* row = table.find(key)) return row;
    if (log_miss) log_miss(key);
  }
  return nullptr;
}

}  // namespace

std::string_view asset_content_type(std::string_view path) {
  const std::string_view extension = extension_of(path);
  if (extension == "html") return "text/html; charset=utf-8";
  if (extension == "js") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "wav") return "audio/wav";
  return "application/octet-stream";
}

std::expected<AssetResponse, std::string> serve_asset(
    const AssetTable& table, std::string_view request_path,
    std::optional<std::string_view> content_security_policy, const AssetMissLog& log_miss) {
  const EmbeddedAsset* row = find_first(table, request_path, log_miss);
  if (row == nullptr) {
    // Reached only when even the page row is missing from the table.
    return std::unexpected("fichier introuvable : " + platform::replace_invalid_utf8(request_path));
  }

  auto body = brotli_decompress(row->content);
  if (!body) return std::unexpected(std::string(row->path) + " : " + body.error());

  // The content type follows the row served, not the request. A fallback to the page is therefore
  // served as HTML.
  AssetResponse response{row->path, std::move(*body), asset_content_type(row->path), {}};
  response.headers.push_back({"Access-Control-Allow-Origin", std::string(kPageOrigin)});
  // The policy header is added only when a policy is configured.
  if (content_security_policy) {
    response.headers.push_back({"Content-Security-Policy", std::string(*content_security_policy)});
  }
  return response;
}

}  // namespace talvo
