#include "server.hpp"

#include <sys/socket.h>

#include <exception>

#include "errors.hpp"
#include "http_util.hpp"
#include "kelvora/build_config.hpp"
#include "routes.hpp"

namespace kelvora::devbackend {
namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr size_t kMaxBodyBytes = 1 << 20;
// Keep-alive connections hold a worker each, and delayed answers hold one for
// their delay; enough workers that a client and a test never starve.
constexpr size_t kWorkerThreads = 32;

bool is_dev_path(const std::string& path) { return area_of(path) == Area::dev; }

}  // namespace

DevBackend::DevBackend(Settings settings, common::Clock& clock)
    : settings_(std::move(settings)), clock_(clock), store_(settings_.db_path, clock) {
  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server_.set_payload_max_length(kMaxBodyBytes);
  server_.set_keep_alive_timeout(2);
  // The library's default also sets SO_REUSEPORT, which would let a second
  // stand-in share the port and take half of the requests. Only reuse the
  // address of a closed one.
  server_.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

DevBackend::~DevBackend() { stop(); }

bool DevBackend::bind() {
  if (settings_.port == 0) {
    port_ = server_.bind_to_any_port(kHost);
  } else {
    port_ = server_.bind_to_port(kHost, settings_.port) ? settings_.port : -1;
  }
  if (port_ < 0) return false;
  signer_ = std::make_unique<TokenSigner>(store_.signing_secret(settings_.jwt_secret),
                                          base_url() + "/auth/v1");
  context_ = std::make_unique<Context>(Context{
      settings_, clock_, store_, *signer_, std::string(build_config::SUPABASE_PUBLISHABLE_KEY)});
  install_routes();
  return true;
}

std::string DevBackend::base_url() const {
  return std::string("http://") + kHost + ":" + std::to_string(port_);
}

bool DevBackend::run() { return port_ >= 0 && server_.listen_after_bind(); }

void DevBackend::stop() {
  if (server_.is_running()) server_.stop();
}

void DevBackend::install_routes() {
  add_auth_routes(server_, *context_);
  add_rest_routes(server_, *context_);
  add_functions_route(server_, *context_);
  add_dev_routes(server_, *context_, faults_, log_);
  add_phone_page(server_);

  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return before_route(req, res);
  });
  server_.set_post_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { after_route(req, res); });
  server_.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty() || res.status == 204 || res.status == kDroppedStatus) return;
    if (res.status == 404) {
      send_area_error(req, res, 404, "not_found",
                      "No such endpoint: " + req.method + " " + req.path);
    } else {
      send_area_error(req, res, res.status, "request_failed", "The request could not be served");
    }
  });
  server_.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        send_area_error(req, res, 500, "unexpected_failure", "Internal error of the stand-in");
      });
}

httplib::Server::HandlerResponse DevBackend::before_route(const httplib::Request& req,
                                                          httplib::Response& res) {
  if (is_dev_path(req.path)) {
    if (is_loopback(req)) return httplib::Server::HandlerResponse::Unhandled;
    send_dev_error(res, 403, "The /dev/v1 endpoints answer loopback callers only");
    return httplib::Server::HandlerResponse::Handled;
  }
  const auto fault = faults_.take(req.path);
  if (!fault) return httplib::Server::HandlerResponse::Unhandled;
  delay(*fault);
  if (fault->drop) {
    // Logged before the close: the client may ask for the log right after.
    log_.add({req.method, req.path, clock_.now_ms(), kDroppedStatus});
    drop_connection(req);
    res.status = kDroppedStatus;
    return httplib::Server::HandlerResponse::Handled;
  }
  return answer_fault(*fault, req, res) ? httplib::Server::HandlerResponse::Handled
                                        : httplib::Server::HandlerResponse::Unhandled;
}

void DevBackend::after_route(const httplib::Request& req, const httplib::Response& res) {
  if (is_dev_path(req.path) || res.status == kDroppedStatus) return;
  log_.add({req.method, req.path, clock_.now_ms(), res.status});
}

}  // namespace kelvora::devbackend
