#pragma once
// The real HTTP transport over libcurl. TLS peers are always verified, plain
// http is sent only to a loopback host, redirects are not followed, and every
// request has a connect and an overall time limit and a cap on the answer's
// size, so a hung or hostile server cannot hold the engine thread forever.
// Status texts and header values come back without control characters (each
// is a blank), and an obsolete folded header line is joined to the header
// before it.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

#include "common/timings.hpp"
#include "link/http.hpp"

namespace kelvora::link {

struct CurlHttpOptions {
  std::chrono::milliseconds connect_timeout = common::HTTP_CONNECT_TIMEOUT;
  std::chrono::milliseconds total_timeout = common::HTTP_TOTAL_TIMEOUT;
  std::size_t max_body_bytes = 4 * 1024 * 1024;
  std::size_t max_header_bytes = 64 * 1024;
};

// True for the hosts that plain http may reach: 127.0.0.1, localhost, [::1].
bool is_loopback_host(std::string_view host);

class CurlHttp final : public Http {
 public:
  explicit CurlHttp(CurlHttpOptions options = {});
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  // Safe to call from any thread; calls from several threads take turns.
  HttpResult send(const HttpRequest& request) override;

 private:
  HttpResult send_untraced(const HttpRequest& request);
  struct Handle;
  CurlHttpOptions options_;
  std::mutex mutex_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace kelvora::link
