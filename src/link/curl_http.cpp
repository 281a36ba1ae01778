#include "link/curl_http.hpp"

#include <algorithm>
#include <mutex>
#include <string>

#include "common/ascii_text.hpp"
#include "common/diag.hpp"
#include "link/curl_handles.hpp"

namespace kelvora::link {
namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim_ascii(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

common::Failure<TransportFailure> refused(std::string text) {
  return common::failure(TransportFailure{"RequestRefusedError", std::move(text), false});
}

// Succeeds when `url` may be sent; else why not.
common::Result<void, TransportFailure> check_url(const std::string& url) {
  const CurlUrl parsed = parse_curl_url(url);
  if (!parsed) return refused("the address is not an absolute URL");
  const std::optional<std::string> scheme = curl_url_part(parsed.get(), CURLUPART_SCHEME);
  if (!scheme) return refused("the address has no scheme");
  const std::optional<std::string> host = curl_url_part(parsed.get(), CURLUPART_HOST);
  if (!host) return refused("the address has no host");
  const std::string s = common::ascii_lowercase(*scheme);
  if (s == "https") return {};
  if (s == "http" && is_loopback_host(*host)) return {};
  if (s == "http") return refused("plain http is only sent to a loopback host");
  return refused("only http and https addresses are sent");
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// What libcurl hands the callbacks while one transfer runs.
struct Transfer {
  std::size_t max_body = 0;
  std::size_t max_headers = 0;
  std::size_t header_bytes = 0;
  bool too_large = false;
  bool malformed = false;
  bool status_seen = false;
  HttpResponse response;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->response.body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->response.body.append(data, n);
  return n;
}

// A status text or header value as it may be handed on: control characters
// (a bare CR, say) would reach error texts and the diagnostic log, so each
// becomes a blank; blanks at either end go.
std::string clean_field(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return trim_ascii(out);
}

void read_status_line(std::string_view line, HttpResponse& response) {
  // A new answer begins (after a 100 Continue, say): forget the last one's headers.
  response.headers.clear();
  const auto first_blank = line.find(' ');
  const auto second_blank =
      first_blank == std::string_view::npos ? first_blank : line.find(' ', first_blank + 1);
  response.status_text =
      second_blank == std::string_view::npos ? "" : clean_field(line.substr(second_blank + 1));
}

// One header line without its line end; false when the answer is malformed.
bool read_header_line(std::string_view line, HttpResponse& response) {
  if (line.empty()) return true;  // the end of the headers
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded line continues the header before it, joined with a
    // blank; with no header before it the answer makes no sense.
    if (response.headers.empty()) return false;
    std::string& value = response.headers.back().value;
    const std::string more = clean_field(line);
    if (!more.empty()) value += value.empty() ? more : " " + more;
    return true;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return true;  // no header at all
  std::string name = clean_field(line.substr(0, colon));
  if (!name.empty())
    response.headers.push_back({std::move(name), clean_field(line.substr(colon + 1))});
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->header_bytes += n;
  if (t->header_bytes > t->max_headers) {
    t->too_large = true;
    return 0;
  }
  std::string_view line(data, n);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->status_seen = true;
    read_status_line(line, t->response);
  } else if (!read_header_line(line, t->response)) {
    t->malformed = true;
    return 0;
  }
  return n;
}

TransportFailure failure_of(CURLcode code, const char* detail) {
  std::string text = detail[0] ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {"TimeoutError", text, true};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {"ResolveError", text, true};
    case CURLE_COULDNT_CONNECT:
      return {"ConnectError", text, true};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return {"TlsError", text, true};
    default:
      return {"NetworkError", text, true};
  }
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  const std::string h = common::ascii_lowercase(host);
  return h == "127.0.0.1" || h == "localhost" || h == "[::1]" || h == "::1";
}

// Each request gets an easy handle of its own (libcurl 7.88 reads freed
// memory when a reset handle gets a malformed answer after a good one); the
// share handle keeps connections, DNS answers and TLS sessions across them,
// and one multi handle runs every transfer (curl_easy_perform would make a
// multi handle, with its wake-up socket pair, for each request).
struct CurlHttp::Handle {
  CurlShare share;
  CurlMulti multi;
};

namespace {

// Runs the transfer of `easy` on `multi` to its end; its result.
CURLcode perform_on(CURLM* multi, CURL* easy) {
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;
  for (int running = 1; running;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    // The transfer's own time limits end it; the wait only bounds one pass.
    if (running &&
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(common::to_ms(common::HTTP_POLL_SLICE)),
                        nullptr) != CURLM_OK)
      break;
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  curl_multi_remove_handle(multi, easy);
  return result;
}

// The path of `url` without its query or fragment: what a trace names of a
// request (the query may hold an id, and other parts are never wanted).
std::string route_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  const auto path_start = url.find('/', scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
  if (path_start == std::string_view::npos) return "/";
  const std::string_view path = url.substr(path_start);
  return std::string(path.substr(0, path.find_first_of("?#")));
}

}  // namespace

CurlHttp::CurlHttp(CurlHttpOptions options)
    : options_(options), handle_(std::make_unique<Handle>()) {
  init_curl_once();
  handle_->multi.reset(curl_multi_init());
  handle_->share.reset(curl_share_init());
  if (!handle_->share) return;
  for (curl_lock_data data :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
    curl_share_setopt(handle_->share.get(), CURLSHOPT_SHARE, data);
}

CurlHttp::~CurlHttp() = default;

HttpResult CurlHttp::send(const HttpRequest& request) {
  if (!common::tracing(common::DiagCategory::link)) return send_untraced(request);
  const auto started = std::chrono::steady_clock::now();
  HttpResult result = send_untraced(request);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  common::trace(common::DiagCategory::link, [&] {
    return request.method + " " + route_of(request.url) + " " +
           (result ? std::to_string(result->status) : result.error().name) + " in " +
           std::to_string(took.count()) + " ms";
  });
  return result;
}

HttpResult CurlHttp::send_untraced(const HttpRequest& request) {
  if (auto checked = check_url(request.url); !checked) return common::failure(checked.error());
  if (request.method.empty() || has_line_break(request.method)) return refused("bad method");

  // Calls take turns: the share handle has no locks of its own.
  std::lock_guard lock(mutex_);
  const CurlEasy handle(curl_easy_init());
  CURL* easy = handle.get();
  if (!easy || !handle_->share || !handle_->multi)
    return common::failure(
        TransportFailure{"NetworkError", "the HTTP stack could not be started", true});
  curl_easy_setopt(easy, CURLOPT_SHARE, handle_->share.get());

  curl_slist* raw_list = nullptr;
  auto append = [&raw_list](const std::string& line) {
    curl_slist* next = curl_slist_append(raw_list, line.c_str());
    if (next) raw_list = next;
    return next != nullptr;
  };
  bool headers_ok = true;
  for (const auto& h : request.headers) {
    if (h.name.empty() || has_line_break(h.name) || has_line_break(h.value) ||
        h.name.find(':') != std::string::npos) {
      headers_ok = false;
      break;
    }
    // "Name;" sends a header with an empty value; "Name: " would drop it.
    headers_ok = append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value) && headers_ok;
  }
  // libcurl adds these on its own; the backend's wire form has none of them
  // unless the caller set them.
  for (const char* own : {"Accept", "Expect", "Content-Type"}) {
    if (!has_header(request.headers, own))
      headers_ok = append(std::string(own) + ":") && headers_ok;
  }
  CurlList header_list(raw_list);
  if (!headers_ok) return refused("bad header");

  Transfer transfer;
  transfer.max_body = options_.max_body_bytes;
  transfer.max_headers = options_.max_header_bytes;
  char error_text[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  const std::chrono::milliseconds time_limit =
      std::min(options_.total_timeout, request.time_limit.value_or(options_.total_timeout));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(common::to_ms(options_.connect_timeout)));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(common::to_ms(time_limit)));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  }

  const CURLcode code = perform_on(handle_->multi.get(), easy);
  if (transfer.too_large) {
    return common::failure(
        TransportFailure{"BodyTooLargeError", "the answer exceeds the size limit", false});
  }
  // libcurl itself refuses a folded line with no header before it, as a bad
  // argument of its header store.
  if (transfer.malformed || code == CURLE_WEIRD_SERVER_REPLY ||
      (code == CURLE_BAD_FUNCTION_ARGUMENT && transfer.status_seen)) {
    return common::failure(
        TransportFailure{"MalformedAnswerError", "the answer's headers are malformed", true});
  }
  if (code != CURLE_OK) return common::failure(failure_of(code, error_text));
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace kelvora::link
