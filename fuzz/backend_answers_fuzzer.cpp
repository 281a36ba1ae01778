// The readers of the backend's answers, fed one answer each: the auth
// server's error answers, the database's answers, the functions' answers,
// and a 2xx session answer on its way to the stored record and back
// (is_session_answer, with_expires_at, session_from_record, ms_left).
// Properties: nothing throws; every error text is valid UTF-8 and bounded;
// every value read back can be written as JSON again.
//
// Input: BODY TRAILER K, K being the last byte: the K bytes before it (at
// most) are read with FuzzedDataProvider for status, status text, headers
// and the clock; everything before them is the body. K = 0: a 200 answer
// without headers at a fixed time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/iso_time.hpp"
#include "common/utf8.hpp"
#include "link/auth_error.hpp"
#include "link/auth_session.hpp"
#include "link/db_api.hpp"
#include "link/db_result.hpp"
#include "link/function_result.hpp"
#include "link/response_text.hpp"
#include "property_check.hpp"
#include "session/poll_answer.hpp"
#include "session/pushed_segment.hpp"

using namespace kelvora;
using namespace kelvora::link;
using kelvora::fuzz::hex;

namespace {

constexpr const char* HEADER_NAMES[] = {"Content-Type",  "content-type", "X-Supabase-Api-Version",
                                        "x-relay-error", "Retry-After",  "X-Other"};
constexpr const char* HEADER_VALUES[] = {"application/json",
                                         "application/json; charset=utf-8",
                                         " Application/JSON ;x",
                                         "text/plain",
                                         "2024-01-01",
                                         "2023-12-31",
                                         "true",
                                         "TRUE",
                                         "",
                                         "5",
                                         "-1",
                                         "99999999999999999999"};

// An error text: at most MAX_ERROR_TEXT bytes of the server's text, each
// invalid sequence of them (at most one byte each) widened to U+FFFD.
void check_error_text(const std::string& text, const std::string& where) {
  FUZZ_CHECK(common::is_valid_utf8(text), where + " not UTF-8: " + hex(text));
  FUZZ_CHECK(text.size() <= 3 * MAX_ERROR_TEXT + 64,
             where + " too long: " + std::to_string(text.size()));
}

void check_json_writable(const Json& value, const std::string& where) {
  (void)json_text(value);
  // The parser only lets valid UTF-8 through, so the strict writer works too.
  try {
    (void)value.dump();
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, where + ": " + e.what());
  }
}

void check_session_path(const Json& body, int64_t now_ms) {
  const bool is_session = is_session_answer(body);
  const Json stored = with_expires_at(body, now_ms);
  check_json_writable(stored, "with_expires_at");
  // What the store keeps is read back as JSON text.
  const auto reread = parse_json(json_text(stored));
  FUZZ_CHECK(reread.has_value(), "stored session does not parse again");
  const auto session = session_from_record(*reread);
  if (is_session)
    FUZZ_CHECK(session.has_value(),
               "a session answer that is not a valid record: " + json_text(body));
  if (!session) return;
  // As BackendClient does with a loaded session.
  const int64_t left = ms_left(*session, now_ms);
  (void)left;
  check_json_writable(session->record, "record");
  check_json_writable(session->user, "user");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  if (size == 0) return 0;
  const size_t trailer = std::min<size_t>(data[size - 1], size - 1);
  const size_t body_size = size - 1 - trailer;
  FuzzedDataProvider in(data + body_size, trailer);
  HttpResponse response;
  response.status = 200;
  int64_t now_ms = 1'700'000'000'000;
  if (trailer > 0) {
    response.status =
        in.ConsumeBool()
            ? in.PickValueInArray({200, 201, 204, 299, 300, 400, 401, 403, 404, 406, 409,
                                   422, 429, 500, 502, 503, 504, 520, 530, 0,   -1})
            : in.ConsumeIntegral<int>();
    if (in.ConsumeBool())
      now_ms = in.ConsumeIntegralInRange<int64_t>(-1'000'000'000'000'000, 1'000'000'000'000'000);
    const int header_count = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < header_count; ++i) {
      std::string name = in.ConsumeBool() ? HEADER_NAMES[in.ConsumeIntegralInRange<size_t>(0, 5)]
                                          : in.ConsumeRandomLengthString(16);
      std::string value = in.ConsumeBool() ? HEADER_VALUES[in.ConsumeIntegralInRange<size_t>(0, 11)]
                                           : in.ConsumeRandomLengthString(32);
      response.headers.push_back({std::move(name), std::move(value)});
    }
    response.status_text = in.ConsumeRemainingBytesAsString();
  }
  response.body.assign(reinterpret_cast<const char*>(data), body_size);

  // Auth error answers.
  const AuthError auth = auth_error_from_answer(response);
  check_error_text(auth.message, "auth message");
  FUZZ_CHECK(common::is_valid_utf8(auth.code), "auth code " + hex(auth.code));
  (void)is_retryable(auth);
  if (const auto v = response.header("X-Supabase-Api-Version")) (void)api_version_at_least_2024(*v);

  // Database answers.
  const DbResult db = db_result_from_answer(response);
  if (!db) {
    for (const std::string* t :
         {&db.error().code, &db.error().message, &db.error().details, &db.error().hint})
      check_error_text(*t, "db error");
  } else {
    check_json_writable(db->data, "db data");
  }
  (void)get_retry_delay_ms(1, response.header("Retry-After"));
  FUZZ_CHECK(get_retry_delay_ms(1, response.header("Retry-After")) >= 0, "negative retry delay");

  // Function answers.
  const FunctionResult fn = function_result_from_answer(response);
  if (!fn) {
    FUZZ_CHECK(fn.error().body == response.body, "function error body changed");
  } else {
    check_json_writable(*fn, "function data");
  }
  (void)media_type(response.header("Content-Type"));

  // A 2xx auth answer: the session path.
  const auto body = parse_json(response.body);
  if (body) check_session_path(*body, now_ms);

  // A desktop_poll answer (an rpc answer's data): the server clock, the
  // session to record and the segments pushed with the offset it gives.
  if (body) {
    if (const auto poll = session::read_poll_answer(*body)) {
      const int64_t t1 = 1'700'000'000'000;
      const double offset = session::clockOffsetMs(poll->server_now_ms, t1 - 250, t1);
      const double server_now = static_cast<double>(t1) + offset;
      if (const auto info = session::accept_session(poll->session, server_now)) {
        FUZZ_CHECK(!info->id.empty(), "accepted a session without id");
        FUZZ_CHECK(static_cast<double>(info->endsAt) > server_now,
                   "accepted a session that has ended");
      }
      const Json pushed =
          session::pushed_segment({t1 - 60'000, t1, session::ActivityState::work}, offset);
      const auto start = common::parse_iso_ms(pushed["start_at"].get<std::string>());
      FUZZ_CHECK(start.has_value() || poll->server_now_ms < -62167219200000 + 86'400'000 ||
                     poll->server_now_ms > 253402300800000 - 86'400'000,
                 "pushed start_at does not parse: " + pushed.dump());
    }
  }
  check_error_text(error_text(response.body), "error_text");
  return 0;
}
