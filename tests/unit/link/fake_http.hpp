#pragma once
// A scripted Http for the timing and retry rules: routes by a part of the
// address, records every request with the fake clock's time.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/json.hpp"
#include "link/http.hpp"
#include "support/result_fields.hpp"

namespace kelvora::link::testing {

using kelvora::testing::data_of;
using kelvora::testing::error_of;
using kelvora::testing::status_of;

struct SentRequest {
  HttpRequest request;
  int64_t at_ms = 0;
};

class FakeHttp final : public Http {
 public:
  using Handler = std::function<HttpResult(const HttpRequest&)>;

  explicit FakeHttp(std::shared_ptr<common::FakeClock> clock) : clock_(std::move(clock)) {}

  // Requests whose address contains `url_part` go to `handler`; the last
  // matching route wins. Unrouted requests are answered 404.
  void on(std::string url_part, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back({std::move(url_part), std::move(handler)});
  }

  HttpResult send(const HttpRequest& request) override {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back({request, clock_->now_ms()});
      for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (request.url.find(it->first) != std::string::npos) {
          handler = it->second;
          break;
        }
      }
    }
    if (!handler) return HttpResponse{404, "Not Found", {}, "{}"};
    return handler(request);
  }

  std::vector<SentRequest> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<SentRequest> sent_to(const std::string& url_part) {
    std::vector<SentRequest> out;
    for (auto& s : sent()) {
      if (s.request.url.find(url_part) != std::string::npos) out.push_back(s);
    }
    return out;
  }

 private:
  std::shared_ptr<common::FakeClock> clock_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, Handler>> routes_;
  std::vector<SentRequest> sent_;
};

inline HttpResult answer(int status, const std::string& body, HttpHeaders headers = {},
                         std::string status_text = "") {
  return HttpResponse{status, std::move(status_text), std::move(headers), body};
}

inline HttpResult json_answer(int status, const Json& body, HttpHeaders headers = {}) {
  headers.push_back({"Content-Type", "application/json"});
  return answer(status, body.dump(), std::move(headers));
}

inline HttpResult no_answer() {
  return common::failure(TransportFailure{"ConnectError", "Connection refused", true});
}

}  // namespace kelvora::link::testing
