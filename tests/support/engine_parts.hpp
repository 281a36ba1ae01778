#pragma once
// What a engine thread under test is built from: the real backend client over
// libcurl against the local backend stand-in at `base_url`, the system clock
// and the given stores; and polling until something holds.
//
//   auto engine = session::start_engine_thread(host, draw,
//   kelvora::testing::loopback_engine_parts(url)); ASSERT_TRUE(kelvora::testing::eventually([&] {
//   return host->count("enable") == 1; }));
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "kelvora/build_config.hpp"
#include "link/backend_client.hpp"
#include "link/curl_http.hpp"
#include "link/memory_store.hpp"
#include "session/engine_thread.hpp"

namespace kelvora::testing {

inline session::EngineParts loopback_engine_parts(
    std::string base_url,
    std::shared_ptr<link::KeyValueStore> auth_store = std::make_shared<link::MemoryStore>(),
    std::shared_ptr<link::KeyValueStore> device_store = std::make_shared<link::MemoryStore>(),
    bool start_visible = true) {
  session::EngineParts parts;
  parts.clock = std::make_shared<common::SystemClock>();
  parts.start_visible = start_visible;
  parts.make_backend = [base_url, auth_store, start_visible](std::shared_ptr<common::Clock> clock,
                                                             std::function<bool()> interrupted) {
    link::BackendSettings settings{base_url, std::string(build_config::SUPABASE_PUBLISHABLE_KEY),
                                   link::AddressPolicy::allow_any_loopback_port, start_visible,
                                   std::move(interrupted)};
    return link::BackendClient::create(settings, std::make_shared<link::CurlHttp>(), auth_store,
                                       std::move(clock));
  };
  parts.open_device_store = [device_store] { return device_store; };
  return parts;
}

// Polls every 10 ms until `condition` holds; false when `limit` passes first.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace kelvora::testing
