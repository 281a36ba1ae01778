// BackendClient over a scripted transport: every request it sends gets the
// next answer the input describes (a status, headers and a body, or no
// answer at all), and the input also picks the calls the page makes: verify,
// getSession, getUser, rpc, read_profile, invoke, the pairing start and poll,
// signOut and the auto-refresh ticks, with the clock moved between them.
// The stored sign-in record starts as text from the input too.
// Properties: nothing throws out of the client; error texts are valid UTF-8;
// the stored record is always JSON text; a session handed out has tokens.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/clock.hpp"
#include "common/utf8.hpp"
#include "link/backend_client.hpp"
#include "link/memory_store.hpp"
#include "link/pairing.hpp"
#include "link/response_text.hpp"
#include "property_check.hpp"

using namespace kelvora;
using namespace kelvora::link;
using kelvora::fuzz::hex;

namespace {

constexpr const char* BASE = "http://127.0.0.1:54321";
constexpr const char* KEY = "sb_publishable_kelvoraLocalDevelopmentKey_0001";

std::string number_text(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return std::to_string(in.ConsumeIntegral<int64_t>());
    case 1:
      return std::to_string(in.ConsumeIntegral<uint64_t>());
    case 2:
      return std::to_string(in.ConsumeIntegralInRange<int64_t>(-5000, 5000));
    case 3:
      return std::to_string(1'700'000'000 + in.ConsumeIntegralInRange<int64_t>(-100000, 100000));
    case 4:
      return in.PickValueInArray(
          {"1e308", "-1e308", "0.5", "1e19", "-1e19", "3600.9", "null", "\"3600\""});
    default:
      return std::to_string(in.ConsumeFloatingPoint<double>());
  }
}

std::string text_json(FuzzedDataProvider& in) {
  return json_text(Json(common::sanitize_utf8(in.ConsumeRandomLengthString(24))));
}

// A body shaped like one of the answers the client reads, with values from the input.
std::string templated_body(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:  // a session
      return "{\"access_token\":" + text_json(in) +
             ",\"token_type\":\"bearer\",\"expires_in\":" + number_text(in) +
             (in.ConsumeBool() ? ",\"expires_at\":" + number_text(in) : "") +
             ",\"refresh_token\":" + text_json(in) + ",\"user\":{\"id\":" + text_json(in) +
             ",\"email\":" + text_json(in) + "}}";
    case 1:  // an auth error
      return "{\"code\":" + (in.ConsumeBool() ? text_json(in) : number_text(in)) +
             ",\"error_code\":" + text_json(in) + ",\"msg\":" + text_json(in) + "}";
    case 2:  // pair_device start
      return "{\"code\":" + text_json(in) + ",\"secret\":" + text_json(in) + ",\"expires_at\":" +
             (in.ConsumeBool()
                  ? "\"2026-01-0" + std::to_string(in.ConsumeIntegralInRange(1, 9)) + "T00:00:00Z\""
                  : text_json(in)) +
             "}";
    case 3:  // pair_device poll
      return std::string("{\"status\":") + (in.ConsumeBool() ? "\"approved\"" : text_json(in)) +
             ",\"token_hash\":" + text_json(in) + ",\"device_id\":" + text_json(in) + "}";
    case 4:  // rows
      return "[{\"username\":" + text_json(in) + "}" + (in.ConsumeBool() ? ",{}" : "") + "]";
    default:
      return "{\"user\":{\"id\":" + text_json(in) + "}}";
  }
}

class ScriptedHttp final : public Http {
 public:
  explicit ScriptedHttp(FuzzedDataProvider& in) : in_(in) {}
  HttpResult send(const HttpRequest& request) override {
    FUZZ_CHECK(request.url.rfind(BASE, 0) == 0, "request to " + request.url);
    if (in_.remaining_bytes() == 0 || in_.ConsumeIntegralInRange(0, 15) == 0)
      return common::failure(
          TransportFailure{"ConnectError", "Connection refused", in_.ConsumeBool()});
    HttpResponse r;
    r.status =
        in_.ConsumeBool()
            ? 200
            : in_.PickValueInArray({200, 201, 204, 400, 401, 403, 404, 406, 500, 503, 520, 0});
    const int headers = in_.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < headers; ++i) {
      switch (in_.ConsumeIntegralInRange(0, 4)) {
        case 0:
          r.headers.push_back({"Content-Type", in_.ConsumeBool()
                                                   ? "application/json"
                                                   : in_.ConsumeRandomLengthString(20)});
          break;
        case 1:
          r.headers.push_back({"x-relay-error", in_.ConsumeBool() ? "true" : "false"});
          break;
        case 2:
          r.headers.push_back({"X-Supabase-Api-Version", in_.ConsumeBool()
                                                             ? "2024-01-01"
                                                             : in_.ConsumeRandomLengthString(12)});
          break;
        case 3:
          r.headers.push_back({"Retry-After", in_.ConsumeRandomLengthString(12)});
          break;
        default:
          r.headers.push_back(
              {in_.ConsumeRandomLengthString(12), in_.ConsumeRandomLengthString(12)});
      }
    }
    r.body = in_.ConsumeBool() ? templated_body(in_) : in_.ConsumeRandomLengthString(512);
    return r;
  }

 private:
  FuzzedDataProvider& in_;
};

template <typename T>
void check_error(const common::Result<T, AuthError>& result) {
  if (result) return;
  const AuthError& e = result.error();
  FUZZ_CHECK(common::is_valid_utf8(e.message) && common::is_valid_utf8(e.code),
             "auth error " + hex(e.message));
}

// A memory store that checks every value the client writes: the sign-in
// record must be JSON text (valid UTF-8 included) holding a valid record.
class CheckingStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(const std::string& key) override { return inner_.get(key); }
  common::Result<void> set(const std::string& key, const std::string& value) override {
    if (armed_ && key == "kelvora-desktop-auth") {
      const Json parsed = Json::parse(value, nullptr, false);
      FUZZ_CHECK(!parsed.is_discarded(), "stored record is not JSON: " + hex(value));
      FUZZ_CHECK(session_from_record(parsed).has_value(),
                 "stored record is no valid record: " + value);
    }
    return inner_.set(key, value);
  }
  common::Result<void> remove(const std::string& key) override { return inner_.remove(key); }
  bool armed_ = false;

 private:
  MemoryStore inner_;
};

void check_session(const AuthSession* s) {
  if (!s) return;
  (void)json_text(s->record);
  (void)json_text(s->user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  FuzzedDataProvider in(data, size);
  auto clock = std::make_shared<common::FakeClock>(1'700'000'000'000);
  auto store = std::make_shared<CheckingStore>();
  auto devices = std::make_shared<MemoryStore>();
  if (in.ConsumeBool())
    (void)store->set("kelvora-desktop-auth",
                     in.ConsumeBool() ? templated_body(in) : in.ConsumeRandomLengthString(256));
  store->armed_ = true;
  auto http = std::make_shared<ScriptedHttp>(in);
  BackendSettings settings{BASE, KEY, AddressPolicy::production, in.ConsumeBool()};
  auto created = BackendClient::create(settings, http, store, clock);
  FUZZ_CHECK(created.ok(), created.error().message);
  BackendClient& client = **created;
  std::optional<PairingCode> code;

  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0: {
        const VerifyResult r = client.verifyOtp(in.ConsumeRandomLengthString(32));
        check_error(r);
        if (r) {
          check_session(&*r);
          FUZZ_CHECK(!r->access_token.empty(), "verify without session");
        }
        break;
      }
      case 1: {
        const SessionResult r = client.getSession();
        check_error(r);
        check_session(r.session());
        break;
      }
      case 2: {
        const UserResult r = client.getUser();
        check_error(r);
        if (r) FUZZ_CHECK(r->is_object(), "user is " + json_text(*r));
        break;
      }
      case 3: {
        const DbResult r =
            client.rpc(in.ConsumeBool() ? "link_device_session" : in.ConsumeRandomLengthString(16),
                       Json::object());
        if (!r)
          FUZZ_CHECK(common::is_valid_utf8(r.error().message),
                     "db message " + hex(r.error().message));
        else
          (void)json_text(r->data);
        break;
      }
      case 4: {
        const DbResult r = client.read_profile(in.ConsumeRandomLengthString(16));
        if (r.ok())
          FUZZ_CHECK(r->data.is_null() || r->data.is_object() || !r->data.is_array(),
                     json_text(r->data));
        break;
      }
      case 5: {
        const FunctionResult r = client.invoke("pair_device", {{"action", "start"}});
        if (r) (void)json_text(*r);
        break;
      }
      case 6: {
        const PairingStart r =
            requestPairingCode(client, "linux", in.ConsumeRandomLengthString(16));
        if (r) {
          FUZZ_CHECK(!r->code.empty() && !r->secret.empty(), "pairing code without code or secret");
          code = *r;
        }
        break;
      }
      case 7: {
        const PairingPoll r =
            pollPairing(client, *devices, code.value_or(PairingCode{"C", "S", 0}));
        if (r && *r == POLL_LINKED)
          FUZZ_CHECK(devices->get("kelvora-device-id").has_value(), "linked without device id");
        break;
      }
      case 8:
        check_error(client.signOut());
        break;
      case 9:
        client.set_visible(in.ConsumeBool());
        break;
      case 10:
        clock->advance(in.ConsumeIntegralInRange<int64_t>(0, 4'000'000));
        client.run_tick_if_due();
        break;
      default:
        clock->advance(in.ConsumeIntegralInRange<int64_t>(-1000, 10'000'000));
    }
  }
  return 0;
}
