// The functions endpoint with its one function, pair_device: a computer asks
// for a pairing code, then polls it until the phone approved it.
#include "common/iso_time.hpp"
#include "errors.hpp"
#include "http_util.hpp"
#include "json_text.hpp"
#include "routes.hpp"

namespace kelvora::devbackend {
namespace {

constexpr size_t MAX_PLATFORM_LENGTH = 32;
constexpr size_t MAX_NAME_LENGTH = 200;
constexpr size_t MAX_CODE_LENGTH = 64;
constexpr size_t MAX_SECRET_LENGTH = 256;

void start_pairing(Context& ctx, const Json& body, httplib::Response& res) {
  const auto platform = string_field(body, "platform");
  const auto name = string_field(body, "name");
  if (!platform || platform->empty() || platform->size() > MAX_PLATFORM_LENGTH) {
    send_function_error(res, 400, "platform must be a text of 1 to 32 characters");
    return;
  }
  if (!name || name->size() > MAX_NAME_LENGTH) {
    send_function_error(res, 400, "name must be a text of at most 200 characters");
    return;
  }
  const IssuedCode issued =
      ctx.store.start_pairing(*platform, *name, ctx.settings.code_lifetime_s * 1000);
  send_json(res, 200,
            {{"code", issued.code},
             {"secret", issued.secret},
             {"expires_at", common::format_iso_utc_ms(issued.expires_at)}});
}

void poll_pairing(Context& ctx, const Json& body, httplib::Response& res) {
  const auto code = string_field(body, "code");
  const auto secret = string_field(body, "secret");
  if (!code || code->empty() || code->size() > MAX_CODE_LENGTH || !secret || secret->empty() ||
      secret->size() > MAX_SECRET_LENGTH) {
    send_function_error(res, 400, "poll needs the code and its secret");
    return;
  }
  const PollOutcome outcome = ctx.store.poll_pairing(*code, *secret);
  switch (outcome.status) {
    case PollStatus::unknown:
      send_function_error(res, 404, "Unknown pairing code");
      return;
    case PollStatus::wrong_secret:
      send_function_error(res, 403, "The secret does not match this code");
      return;
    case PollStatus::pending:
      send_json(res, 200, {{"status", "pending"}});
      return;
    case PollStatus::expired:
      send_json(res, 200, {{"status", "expired"}});
      return;
    case PollStatus::approved:
      send_json(res, 200,
                {{"status", "approved"},
                 {"token_hash", outcome.token_hash},
                 {"device_id", outcome.device_id}});
      return;
  }
}

void invoke(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!require_api_key(req, res, ctx.publishable_key)) return;
  if (req.matches[1] != "pair_device") {
    send_json(res, 404, {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
    return;
  }
  const auto body = object_body(req);
  if (!body) {
    send_function_error(res, 400, "The body must be a JSON object");
    return;
  }
  const auto action = string_field(*body, "action");
  if (action == "start") {
    start_pairing(ctx, *body, res);
  } else if (action == "poll") {
    poll_pairing(ctx, *body, res);
  } else {
    send_function_error(res, 400, "action must be \"start\" or \"poll\"");
  }
}

}  // namespace

void add_functions_route(httplib::Server& server, Context& ctx) {
  add_post(server, R"(/functions/v1/([^/]+))",
           [&ctx](const httplib::Request& req, httplib::Response& res) { invoke(ctx, req, res); });
}

}  // namespace kelvora::devbackend
