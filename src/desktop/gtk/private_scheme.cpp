/*
 * Registers a URI scheme handler on the WebKit context that answers each request through
 * serve_asset. An address outside the private origin, or a failed asset, ends as a NOT_FOUND
 * error. A found asset ends as a 200 response with its body, its MIME type and all its headers.
 * The AppContext is passed as the handler's data without a destroy function, so it must outlive
 * the web context. The scheme is also registered as secure and as CORS-enabled.
 */
#include "desktop/gtk/private_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "context/asset_path.h"
#include "desktop/page_origin.h"

namespace talvo::desktop {
namespace {

void fail_request(WebKitURISchemeRequest* request, const std::string& message) {
  // Every failure is reported to WebKit as G_IO_ERROR_NOT_FOUND, whatever its cause.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// "text/html; charset=utf-8" is the type "text/html"; the full text goes in
// the Content-Type header.
std::string mime_type_of(std::string_view content_type) {
  // When there is no ';', find returns npos and the whole text is kept.
  return std::string(content_type.substr(0, content_type.find(';')));
}

void answer(WebKitURISchemeRequest* request, AssetResponse response) {
  const gsize length = response.body.size();
  // g_bytes_new copies the body, and the stream keeps its own reference to the bytes, so both can
  // be released here.
  GBytes* bytes = g_bytes_new(response.body.data(), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(reply, 200, "OK");
  // The bare MIME type goes to set_content_type, while the full text, including the charset, is
  // added below as a header.
  webkit_uri_scheme_response_set_content_type(reply, mime_type_of(response.content_type).c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(response.content_type).c_str());
  for (const ResponseHeader& header : response.headers) {
    soup_message_headers_append(headers, std::string(header.name).c_str(), header.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers

  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const AppContext*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string address = uri != nullptr ? uri : "";
  // Only addresses on the private origin are served; any other address fails before a file is
  // looked up.
  if (!is_private_origin_address(address)) {
    fail_request(request, "origine inconnue : " + address);
    return;
  }
  try {
    std::expected<AssetResponse, std::string> response =
        serve_asset(context, address_path(address));
    if (response) {
      answer(request, std::move(*response));
    } else {
      fail_request(request, response.error());
    }
  } catch (...) {
    fail_request(request, "fichier indisponible");  // nothing may escape into WebKit
  }
}

}  // namespace

void register_private_scheme(WebKitWebContext* web_context, const AppContext& context) {
  const std::string scheme(kPrivateScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve,
                                         const_cast<AppContext*>(&context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace talvo::desktop
