#pragma once
// A BackendClient over the fake transport, a memory store and a fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/clock.hpp"
#include "fake_http.hpp"
#include "link/backend_client.hpp"
#include "link/memory_store.hpp"

namespace kelvora::link::testing {

inline constexpr const char* BASE = "http://127.0.0.1:54321";
inline constexpr const char* KEY = "sb_publishable_kelvoraLocalDevelopmentKey_0001";
inline constexpr const char* TOKEN_URL = "/auth/v1/token?grant_type=refresh_token";

class ClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<common::FakeClock> clock_ =
      std::make_shared<common::FakeClock>(1'700'000'000'000);
  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>(clock_);
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::unique_ptr<BackendClient> client_;
  int issued_ = 0;  // sessions handed out by the token route

  void create(bool visible = false) {
    BackendSettings settings{BASE, KEY, AddressPolicy::production, visible};
    auto created = BackendClient::create(settings, http_, store_, clock_);
    ASSERT_TRUE(created) << created.error().message;
    client_ = std::move(*created);
  }

  // A record whose access token has `ms_left` milliseconds to live.
  static Json record(const std::string& refresh, int64_t expires_at_s,
                     const std::string& access = "access-old") {
    return {{"access_token", access},   {"token_type", "bearer"},
            {"expires_in", 3600},       {"expires_at", expires_at_s},
            {"refresh_token", refresh}, {"user", {{"id", "user-1"}, {"email", "a@example.com"}}}};
  }
  void store_session(int64_t ms_left, const std::string& refresh = "refresh-old") {
    ASSERT_TRUE(store_->set("kelvora-desktop-auth",
                            record(refresh, (clock_->now_ms() + ms_left) / 1000).dump()));
  }
  std::optional<Json> stored() {
    auto text = store_->get("kelvora-desktop-auth");
    if (!text) return std::nullopt;
    return Json::parse(*text, nullptr, false);
  }

  // A session answer as the auth server gives it (no expires_at).
  Json fresh_session() {
    ++issued_;
    return {{"access_token", "access-" + std::to_string(issued_)},
            {"token_type", "bearer"},
            {"expires_in", 3600},
            {"refresh_token", "refresh-" + std::to_string(issued_)},
            {"user", {{"id", "user-1"}, {"email", "a@example.com"}}}};
  }
  void token_route_issues_sessions() {
    http_->on(TOKEN_URL, [this](const HttpRequest&) { return json_answer(200, fresh_session()); });
  }
  void token_route_answers(int status, const Json& body) {
    http_->on(TOKEN_URL, [status, body](const HttpRequest&) { return json_answer(status, body); });
  }
  size_t token_requests() { return http_->sent_to(TOKEN_URL).size(); }
};

inline std::optional<std::string> header_of(const SentRequest& s, const std::string& name) {
  return find_header(s.request.headers, name);
}

}  // namespace kelvora::link::testing
