#include "window/app_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "common/gobject_handle.hpp"
#include "shell/config.hpp"
#include "shell/origin.hpp"
#include "shell/page_files.hpp"

namespace kelvora::window {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  shell::PageAnswer answer =
      uri != nullptr && shell::is_own_origin_uri(uri)
          ? shell::answer_page_path(shell::embedded_page_files(), path ? path : "")
          : shell::answer_page_path({}, "");

  gsize size = answer.body.size();
  g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), size);
  common::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  common::GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(shell::config::CONTENT_SECURITY_POLICY).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The headers replace what set_content_type says, so the type goes here too.
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(shell::config::SCHEME).c_str(),
                                         answer_request, nullptr, nullptr);
}

}  // namespace kelvora::window
