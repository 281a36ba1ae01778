// Answers as they arrive over HTTP: the input is the raw bytes a server
// sends back (status line, headers, body), served on 127.0.0.1 by a server
// inside this process; CurlHttp sends the request and reads the answer, and
// the answer goes to the readers of auth, database and function answers.
// One CurlHttp serves every input, as one serves the program: a fault that
// needs two answers in turn shows with two inputs run one after the other.
// Properties: nothing throws; a header the transport hands on has a
// non-empty name without ':' and no blanks at either end; the status text
// and header values hold no control characters; the readers' texts are
// valid UTF-8.
#include <cstdint>
#include <string>

#include "common/utf8.hpp"
#include "link/auth_error.hpp"
#include "link/curl_http.hpp"
#include "link/db_result.hpp"
#include "link/function_result.hpp"
#include "property_check.hpp"
#include "support/scripted_http_server.hpp"

using namespace kelvora;
using namespace kelvora::link;
using kelvora::fuzz::hex;

namespace {

bool blank_at_ends(const std::string& s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !s.empty() && (blank(s.front()) || blank(s.back()));
}

bool has_control(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

void check_field(const std::string& text, const std::string& what) {
  FUZZ_CHECK(!has_control(text) && !blank_at_ends(text), what + " " + hex(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 128 * 1024) return 0;
  static testing::ScriptedHttpServer server;
  static CurlHttp http(CurlHttpOptions{std::chrono::milliseconds(1000),
                                       std::chrono::milliseconds(2000), 64 * 1024, 16 * 1024});
  FUZZ_CHECK(server.port() != 0, "no loopback port");
  server.set_answers({std::string(reinterpret_cast<const char*>(data), size)});
  const HttpResult result = http.send({"POST",
                                       server.url("/rest/v1/rpc/desktop_poll"),
                                       {{"apikey", "k"}, {"Content-Type", "application/json"}},
                                       std::string("{\"p_device\":\"d\"}")});
  if (!result) return 0;
  const HttpResponse& r = *result;
  check_field(r.status_text, "status text");
  for (const HttpHeader& h : r.headers) {
    FUZZ_CHECK(!h.name.empty() && h.name.find(':') == std::string::npos,
               "header name " + hex(h.name));
    check_field(h.name, "header name");
    check_field(h.value, "header value of " + hex(h.name));
  }
  const AuthError auth = auth_error_from_answer(r);
  FUZZ_CHECK(common::is_valid_utf8(auth.message), "auth message " + hex(auth.message));
  const DbResult db = db_result_from_answer(r);
  if (!db)
    FUZZ_CHECK(common::is_valid_utf8(db.error().message), "db message " + hex(db.error().message));
  (void)function_result_from_answer(r);
  return 0;
}
