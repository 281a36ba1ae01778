#pragma once
// The HTTP seam of the backend link: one request in, one answer (or the
// reason why no answer came) out. CurlHttp is the real transport; tests put a
// scripted fake here when a rule is about timing or retries.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace kelvora::link {

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The value of the first header named `name` (ASCII case-insensitive).
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);
bool has_header(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string url;     // absolute
  HttpHeaders headers;
  std::optional<std::string> body;  // none: no body at all
  // The longest this request may take; none: the transport's own limit.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
};

struct HttpResponse {
  int status = 0;
  std::string status_text;  // the reason phrase; empty when the server sent none
  HttpHeaders headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

// Why a request got no answer. `name` is a short type name ("TimeoutError",
// "ConnectError", ...), `text` the detail. Neither ever holds a header value
// or a body of the request.
struct TransportFailure {
  std::string name;
  std::string text;
  // False for failures that sending again cannot mend (the request was
  // refused before it left, or the answer was too large).
  bool retryable = true;
};

// The answer, or why none came.
using HttpResult = common::Result<HttpResponse, TransportFailure>;

class Http {
 public:
  virtual ~Http() = default;
  // Blocks until the answer is complete or the request has failed.
  virtual HttpResult send(const HttpRequest& request) = 0;
};

}  // namespace kelvora::link
