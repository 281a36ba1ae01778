#pragma once
// The loopback stand-in for the hosted backend: one HTTP server on 127.0.0.1
// with the auth, database and functions endpoints, the phone page and the
// /dev/v1 endpoints for tests.
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

#include "common/clock.hpp"
#include "context.hpp"
#include "faults.hpp"
#include "request_log.hpp"
#include "settings.hpp"
#include "store.hpp"
#include "tokens.hpp"

namespace kelvora::devbackend {

class DevBackend {
 public:
  // Opens the database; throws DatabaseError when it cannot be opened.
  DevBackend(Settings settings, common::Clock& clock);
  ~DevBackend();
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;

  // Binds 127.0.0.1 on the configured port (0 picks a free one); false when
  // the port cannot be had.
  bool bind();
  int port() const { return port_; }
  std::string base_url() const;

  // Serves until stop(); false when the server could not run.
  bool run();
  void stop();

  Store& store() { return store_; }
  const TokenSigner& signer() const { return *signer_; }

 private:
  Settings settings_;
  common::Clock& clock_;
  Store store_;
  FaultTable faults_;
  RequestLog log_;
  std::unique_ptr<TokenSigner> signer_;
  std::unique_ptr<Context> context_;
  httplib::Server server_;
  int port_ = -1;
};

}  // namespace kelvora::devbackend
