/*
 * Serves the embedded page to WebKitGTK under the app's own URI scheme. register_asset_scheme
 * attaches serve to a web context; serve then checks the host of each request, gets the answer
 * from serve_asset and returns it as a stream with status and headers. Error answers take the same
 * route, so they carry the content security policy too.
 */
#include "host/desktop/webkit_asset_scheme.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "host/desktop/asset_server.h"
#include "host/desktop/content_security_policy.h"
#include "host/desktop/embedded_assets.h"
#include "host/desktop/gobject_ref.h"
#include "host/desktop/window_config.h"

namespace corvell::desktop {
namespace {

constexpr std::string_view kAppHost = "app";

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null or empty path is treated as "/", which serve_asset maps to the index page.
  const std::string_view path =
      raw_path != nullptr && *raw_path != '\0' ? std::string_view(raw_path) : std::string_view("/");

  // This answer stands unless the address parses and its host is exactly "app"; another host under
  // the same scheme gets 404 even for a path that exists in the table.
  AssetResponse answer{404, "text/plain; charset=utf-8", "not found"};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed != nullptr) {
    const char* host = g_uri_get_host(parsed);
    if (host != nullptr && std::string_view(host) == kAppHost) {
      answer = serve_asset(embedded_assets(), path);
    }
    g_uri_unref(parsed);
  }

  // g_bytes_new copies the body, so the stream stays valid after answer goes out of scope. The
  // stream holds its own reference to the bytes, which allows the unref right after it is made.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  const auto stream =
      GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  const auto response = GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK"
                                        : answer.status == 404 ? "Not Found"
                                                               : "Internal Server Error");
  // content_type is a string_view with no promise of a terminating null, so it is copied before
  // being passed as a C string.
  const std::string content_type(answer.content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure keeps WebKit from treating its content as insecure, and the CORS
  // registration below lets requests made in CORS mode, such as module scripts, use it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace corvell::desktop
