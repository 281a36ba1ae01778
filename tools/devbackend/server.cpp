#include "server.hpp"

#include <sys/socket.h>

#include "kelvora/build_config.hpp"
#include "routes.hpp"

namespace kelvora::devbackend {
namespace {

constexpr const char* HOST = "127.0.0.1";
constexpr size_t MAX_BODY_BYTES = 1 << 20;
// Keep-alive connections hold a worker each, and delayed answers hold one for
// their delay; enough workers that a client and a test never starve.
constexpr size_t WORKER_THREADS = 32;
// A linked program asks every 5 s: an idle connection lives past that, and
// takes many requests, as hosted servers let it, so the program does not
// open a new one each time.
constexpr time_t KEEP_ALIVE_SECONDS = 12;
constexpr size_t KEEP_ALIVE_REQUESTS = 100000;

}  // namespace

DevBackend::DevBackend(Settings settings, common::Clock& clock)
    : settings_(std::move(settings)), clock_(clock), store_(settings_.db_path, clock) {
  server_.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
  server_.set_payload_max_length(MAX_BODY_BYTES);
  server_.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
  server_.set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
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
    port_ = server_.bind_to_any_port(HOST);
  } else {
    port_ = server_.bind_to_port(HOST, settings_.port) ? settings_.port : -1;
  }
  if (port_ < 0) return false;
  signer_ = std::make_unique<TokenSigner>(store_.signing_secret(settings_.jwt_secret),
                                          base_url() + "/auth/v1");
  context_ = std::make_unique<Context>(Context{
      settings_, clock_, store_, *signer_, std::string(build_config::SUPABASE_PUBLISHABLE_KEY)});
  install_routes(server_, *context_, faults_, log_);
  return true;
}

std::string DevBackend::base_url() const {
  return std::string("http://") + HOST + ":" + std::to_string(port_);
}

bool DevBackend::run() { return port_ >= 0 && server_.listen_after_bind(); }

void DevBackend::stop() {
  if (server_.is_running()) server_.stop();
}

}  // namespace kelvora::devbackend
