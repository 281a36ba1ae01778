// The development backend's routes without a socket: the routes and the
// handlers around them are installed on an httplib::Server as the stand-in
// installs them, and each request is handed to the server as a byte stream
// (Server::process_request). The server and its routes are made once; each
// input gets a fresh in-memory database, an empty fault table and request
// log, and the clock set back.
//
// The input is a short series of requests, each built from the input: a
// method, one of the stand-in's paths or any text, query, headers (the
// publishable key or not, a bearer that is a token handed out earlier, a
// token signed with the stand-in's secret over claims from the input, or
// any text) and a body (a template of what the desktop and phone send, or
// any bytes). Values that an answer hands out (code, secret, token hash,
// tokens, device, session and user ids) are remembered and put into later
// requests in place of $code, $secret, $hash, $access, $refresh, $device,
// $session and $user, so that a series can go from pairing to pushing
// segments. Half the inputs start from a computer already linked the way
// the desktop links one (a code, the phone's approval, the poll, the
// sign-in, the link of the session, a session started on the phone, a
// poll and a push), so that the rest of the series meets a store that
// holds all of them.
// Properties: no route throws (the stand-in would answer 500);
// every answer is well-formed HTTP whose JSON bodies parse.
#include <fuzzer/FuzzedDataProvider.h>
#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "common/clock.hpp"
#include "common/iso_time.hpp"
#include "common/json.hpp"
#include "faults.hpp"
#include "property_check.hpp"
#include "request_log.hpp"
#include "routes.hpp"
#include "settings.hpp"
#include "store.hpp"
#include "tokens.hpp"

using namespace kelvora;
using namespace kelvora::devbackend;
using kelvora::fuzz::hex;

namespace {

const std::string KEY = "sb_publishable_kelvoraLocalDevelopmentKey_0001";
const std::string SECRET = "fuzz-signing-secret-0123456789abcdef";

class StreamOfBytes final : public httplib::Stream {
 public:
  StreamOfBytes(std::string in, bool loopback) : in_(std::move(in)), loopback_(loopback) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = loopback_ ? "127.0.0.1" : "192.0.2.7";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 54321;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  const std::string& out() const { return out_; }

 private:
  std::string in_;
  size_t pos_ = 0;
  std::string out_;
  bool loopback_;
};

class StreamServer final : public httplib::Server {
 public:
  bool serve(httplib::Stream& stream) { return serve_on(*this, stream); }

 private:
  // cpp-httplib 0.11 (Debian 12) takes the stream and the connection's
  // flags; later ones (0.18, Debian 13) also the peers' addresses.
  template <typename Server>
  static bool serve_on(Server& server, httplib::Stream& stream) {
    bool closed = false;
    if constexpr (requires { server.process_request(stream, true, closed, nullptr); }) {
      return server.process_request(stream, true, closed, nullptr);
    } else {
      return server.process_request(stream, "127.0.0.1", 0, "127.0.0.1", 0, true, closed, nullptr);
    }
  }
};

struct Backend {
  common::FakeClock clock{1'700'000'000'000};
  Settings settings;
  Store store;  // made anew in place for each input (the routes hold a reference)
  TokenSigner signer;
  Context context;
  FaultTable faults;
  RequestLog log;
  StreamServer server;
  std::string exception;

  Backend()
      : settings(make_settings()),
        store(settings.db_path, clock),
        signer(store.signing_secret(settings.jwt_secret), "http://127.0.0.1:54321/auth/v1"),
        context{settings, clock, store, signer, KEY} {
    // Neither waits out a fault's delay nor closes a connection (there is none).
    install_routes(server, context, faults, log,
                   {[](const Fault&) {}, [](const httplib::Request&) {}});
    // What a route threw, kept for the property.
    server.set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception& e) {
            exception = req.method + " " + req.path + ": " + e.what();
          } catch (...) {
            exception = req.method + " " + req.path + ": unknown exception";
          }
          res.status = 500;
        });
  }

  void reset() {
    std::destroy_at(&store);
    std::construct_at(&store, settings.db_path, clock);
    faults.clear();
    log.clear();
    clock.set(1'700'000'000'000);
    exception.clear();
  }

  static Settings make_settings() {
    Settings s;
    s.port = 0;
    s.db_path = ":memory:";
    s.jwt_secret = SECRET;
    return s;
  }
};

constexpr const char* PATHS[] = {"/auth/v1/verify",
                                 "/auth/v1/token?grant_type=refresh_token",
                                 "/auth/v1/token",
                                 "/auth/v1/user",
                                 "/auth/v1/logout?scope=local",
                                 "/auth/v1/logout?scope=global",
                                 "/auth/v1/logout?scope=others",
                                 "/rest/v1/rpc/link_device_session",
                                 "/rest/v1/rpc/desktop_poll",
                                 "/rest/v1/rpc/push_desktop_segments",
                                 "/rest/v1/rpc/unlink_device",
                                 "/rest/v1/profiles?select=username&id=eq.$user",
                                 "/functions/v1/pair_device",
                                 "/dev/v1/health",
                                 "/dev/v1/approve",
                                 "/dev/v1/pairing",
                                 "/dev/v1/sessions",
                                 "/dev/v1/sessions/current",
                                 "/dev/v1/sessions/$session",
                                 "/dev/v1/sessions/$session/end",
                                 "/dev/v1/sessions/$session/segments",
                                 "/dev/v1/devices",
                                 "/dev/v1/devices/$device/revoke",
                                 "/dev/v1/accounts/signout",
                                 "/dev/v1/faults",
                                 "/dev/v1/requests",
                                 "/phone",
                                 "/",
                                 "/rest/v1/rpc/x",
                                 "/functions/v1/other"};

constexpr const char* BODIES[] = {
    R"({"token_hash":"$hash","type":"magiclink","gotrue_meta_security":{}})",
    R"({"refresh_token":"$refresh"})",
    R"({"p_device":"$device"})",
    R"({"p_device":"$device","p_session":"$session","p_segments":[{"start_at":"2023-11-14T22:00:00.000Z","end_at":"2023-11-14T22:01:00.000Z","state":"work"}]})",
    R"({"action":"start","platform":"linux","name":"box"})",
    R"({"action":"poll","code":"$code","secret":"$secret"})",
    R"({"code":"$code","email":"a@example.com","username":"tester"})",
    R"({"email":"a@example.com","profile":"code","minutes":25})",
    R"({"email":"a@example.com"})",
    R"({"path_prefix":"/rest/v1/rpc/","status":503,"remaining":1})",
    R"({"path_prefix":"/functions/v1/","relay_error":true})",
    R"({"path_prefix":"/auth/v1/token","drop":true})",
    "{}",
    "",
    "null",
    "[]"};

std::string substitute(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    for (size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  }
  return text;
}

void remember(const Json& j, std::map<std::string, std::string>& values,
              const std::string& parent = "") {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it->is_string()) {
        const std::string& v = it->get_ref<const std::string&>();
        const std::string& k = it.key();
        if (k == "code")
          values["$code"] = v;
        else if (k == "secret")
          values["$secret"] = v;
        else if (k == "token_hash")
          values["$hash"] = v;
        else if (k == "access_token")
          values["$access"] = v;
        else if (k == "refresh_token")
          values["$refresh"] = v;
        else if (k == "device_id")
          values["$device"] = v;
        else if (k == "id" && parent == "user")
          values["$user"] = v;
        else if (k == "id" && parent == "session")
          values["$session"] = v;
        else if (k == "id" && parent.empty())
          values["$session"] = v;
      }
      remember(*it, values, it.key());
    }
  } else if (j.is_array()) {
    for (const Json& e : j) remember(e, values, parent);
  }
}

// Status, headers and body of an HTTP/1.1 answer as the library wrote it.
void check_answer(const std::string& request, const std::string& out,
                  std::map<std::string, std::string>& values) {
  FUZZ_CHECK(out.rfind("HTTP/1.1 ", 0) == 0,
             "no status line for " + hex(request) + ": " + hex(out.substr(0, 64)));
  const size_t end = out.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos, "no end of headers");
  const std::string head = out.substr(0, end);
  const std::string body = out.substr(end + 4);
  const int status = std::atoi(out.c_str() + 9);
  FUZZ_CHECK(status >= 100 && status <= 999, "status " + std::to_string(status));
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("content-type: application/json") != std::string::npos && !body.empty() &&
      request.rfind("HEAD ", 0) != 0) {
    const Json j = Json::parse(body, nullptr, false);
    FUZZ_CHECK(!j.is_discarded(),
               "JSON answer that does not parse, for " + hex(request) + ": " + body.substr(0, 200));
    remember(j, values);
  }
}

// Hands `request` to the server and checks its answer; the answer's status
// (0: none).
int serve(Backend& backend, const std::string& request, bool loopback,
          std::map<std::string, std::string>& values) {
  StreamOfBytes stream(request, loopback);
  backend.server.serve(stream);
  FUZZ_CHECK(backend.exception.empty(),
             "a route threw: " + backend.exception + "\nrequest: " + hex(request));
  if (stream.out().empty()) return 0;
  check_answer(request, stream.out(), values);
  return std::atoi(stream.out().c_str() + 9);
}

std::string post(const std::string& path, const std::string& body, bool bearer) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:54321\r\napikey: " + KEY + "\r\n" +
         (bearer ? "Authorization: Bearer $access\r\n" : "") +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The desktop's way from a pairing code to a pushed segment, each step
// checked: what follows in the input then meets a linked computer with a
// session under way.
void link_and_push(Backend& backend, std::map<std::string, std::string>& values) {
  const std::string now = common::format_iso_utc_ms(backend.clock.now_ms() + 1000);
  const std::string later = common::format_iso_utc_ms(backend.clock.now_ms() + 61000);
  const struct {
    const char* path;
    std::string body;
    bool bearer;
    int status;
  } steps[] = {
      {"/functions/v1/pair_device", R"({"action":"start","platform":"linux","name":"box"})", false,
       200},
      {"/dev/v1/approve", R"({"code":"$code","email":"a@example.com","username":"tester"})", false,
       200},
      {"/functions/v1/pair_device", R"({"action":"poll","code":"$code","secret":"$secret"})", false,
       200},
      {"/auth/v1/verify", R"({"token_hash":"$hash","type":"magiclink"})", false, 200},
      {"/rest/v1/rpc/link_device_session", R"({"p_device":"$device"})", true, 204},
      {"/dev/v1/sessions", R"({"email":"a@example.com","profile":"code","minutes":25})", false,
       200},
      {"/rest/v1/rpc/desktop_poll", R"({"p_device":"$device"})", true, 200},
      {"/rest/v1/rpc/push_desktop_segments",
       R"({"p_device":"$device","p_session":"$session","p_segments":[{"start_at":")" + now +
           R"(","end_at":")" + later + R"(","state":"work"}]})",
       true, 204},
  };
  for (const auto& step : steps) {
    // The body first: its length goes into the headers.
    const std::string request =
        substitute(post(step.path, substitute(step.body, values), step.bearer), values);
    const int status = serve(backend, request, true, values);
    FUZZ_CHECK(status == step.status,
               std::string(step.path) + " answered " + std::to_string(status) + " to " + request);
    backend.clock.advance(2000);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  FuzzedDataProvider in(data, size);
  static Backend& backend = *new Backend;
  backend.reset();
  std::map<std::string, std::string> values;
  if (in.ConsumeBool()) link_and_push(backend, values);

  for (int n = 0; n < 10 && in.remaining_bytes() > 0; ++n) {
    std::string request;
    const bool loopback = in.ConsumeIntegralInRange(0, 15) != 0;
    if (in.ConsumeIntegralInRange(0, 9) == 0) {
      request = in.ConsumeRandomLengthString(1024);  // any bytes at all
    } else {
      const std::string method =
          in.ConsumeIntegralInRange(0, 7) == 0
              ? in.PickValueInArray({"GET", "DELETE", "PUT", "OPTIONS", "HEAD", "PATCH", "X"})
              : (in.ConsumeBool() ? "POST" : "GET");
      std::string path = in.ConsumeIntegralInRange(0, 7) == 0
                             ? in.ConsumeRandomLengthString(64)
                             : PATHS[in.ConsumeIntegralInRange<size_t>(0, std::size(PATHS) - 1)];
      if (in.ConsumeIntegralInRange(0, 5) == 0)
        path +=
            (path.find('?') == std::string::npos ? "?" : "&") + in.ConsumeRandomLengthString(24);
      std::string headers;
      switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
          break;
        case 1:
          headers += "apikey: " + in.ConsumeRandomLengthString(60) + "\r\n";
          break;
        default:
          headers += "apikey: " + KEY + "\r\n";
      }
      switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
          break;
        case 1:
          headers += "Authorization: Bearer $access\r\n";
          break;
        case 2:
          headers += "Authorization: Bearer " + KEY + "\r\n";
          break;
        case 3: {
          const Json claims = Json::parse(in.ConsumeRandomLengthString(200), nullptr, false);
          Json c = claims.is_discarded() ? Json::object() : claims;
          headers += "Authorization: Bearer " + backend.signer.sign(c) + "\r\n";
          break;
        }
        case 4:
          headers += "Authorization: " + in.ConsumeRandomLengthString(80) + "\r\n";
          break;
        default:
          headers += "Authorization: Bearer $access\r\n";
      }
      if (in.ConsumeBool()) headers += "X-Supabase-Api-Version: 2024-01-01\r\n";
      if (in.ConsumeIntegralInRange(0, 7) == 0)
        headers += in.ConsumeRandomLengthString(48) + "\r\n";
      std::string body = in.ConsumeBool()
                             ? BODIES[in.ConsumeIntegralInRange<size_t>(0, std::size(BODIES) - 1)]
                             : in.ConsumeRandomLengthString(512);
      if (in.ConsumeIntegralInRange(0, 7) == 0)
        body.insert(std::min(body.size(), in.ConsumeIntegral<size_t>() % (body.size() + 1)),
                    in.ConsumeRandomLengthString(32));
      path = substitute(path, values);
      headers = substitute(headers, values);
      body = substitute(body, values);
      request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:54321\r\n" + headers;
      if (method == "POST" || !body.empty()) {
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n";
      }
      request += "Connection: close\r\n\r\n" + body;
    }
    serve(backend, request, loopback, values);
    backend.clock.advance(in.ConsumeIntegralInRange<int64_t>(0, 4'000'000));
  }
  return 0;
}
