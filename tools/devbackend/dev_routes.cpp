// The stand-in's own endpoints under /dev/v1: what the phone does (approve a
// code, start and end sessions) and what tests look at (stored segments,
// devices, the request log, injected faults). Served to loopback callers only
// and without an API key.
#include <algorithm>
#include <cmath>

#include "common/ascii_text.hpp"
#include "common/iso_time.hpp"
#include "errors.hpp"
#include "faults.hpp"
#include "http_util.hpp"
#include "json_text.hpp"
#include "request_log.hpp"
#include "routes.hpp"
#include "vocabulary.hpp"
#include "wire_forms.hpp"

namespace kelvora::devbackend {
namespace {

constexpr size_t MAX_EMAIL_LENGTH = 254;
constexpr size_t MAX_USERNAME_LENGTH = 64;
constexpr double MAX_SESSION_MINUTES = 24 * 60;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A trimmed, lower-case address with one "@" between non-empty parts.
std::optional<std::string> normalized_email(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string email = common::ascii_lowercase(trimmed(*raw));
  const auto at = email.find('@');
  if (email.empty() || email.size() > MAX_EMAIL_LENGTH || at == 0 || at == std::string::npos ||
      at + 1 == email.size() || email.find('@', at + 1) != std::string::npos ||
      email.find_first_of(" \t\r\n") != std::string::npos)
    return std::nullopt;
  return email;
}

// The code as issued: upper case, without the "-" and blanks of its display form.
std::string normalized_code(const std::string& raw) {
  std::string code;
  for (const char c : raw)
    if (c != '-' && c != ' ')
      code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return code;
}

std::optional<Json> require_body(const httplib::Request& req, httplib::Response& res) {
  auto body = object_body(req);
  if (!body) send_dev_error(res, 400, "The body must be a JSON object");
  return body;
}

std::optional<Account> require_account(Context& ctx, const std::optional<std::string>& raw_email,
                                       httplib::Response& res) {
  const auto email = normalized_email(raw_email);
  if (!email) {
    send_dev_error(res, 400, "email must be an e-mail address");
    return std::nullopt;
  }
  auto account = ctx.store.account_by_email(*email);
  if (!account) send_dev_error(res, 404, "No account with this e-mail; approve a code first");
  return account;
}

void approve(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto body = require_body(req, res);
  if (!body) return;
  const auto code = string_field(*body, "code");
  const auto email = normalized_email(string_field(*body, "email"));
  if (!code || code->empty()) {
    send_dev_error(res, 400, "code is required");
    return;
  }
  if (!email) {
    send_dev_error(res, 400, "email must be an e-mail address");
    return;
  }
  std::optional<std::string> username;
  if (body->contains("username") && !(*body)["username"].is_null()) {
    const auto given = string_field(*body, "username");
    if (!given || trimmed(*given).size() > MAX_USERNAME_LENGTH) {
      send_dev_error(res, 400, "username must be a text of at most 64 characters");
      return;
    }
    if (!trimmed(*given).empty()) username = trimmed(*given);
  }
  const ApproveOutcome outcome =
      ctx.store.approve_pairing(normalized_code(*code), *email, username);
  switch (outcome.status) {
    case ApproveStatus::unknown:
      send_dev_error(res, 404, "Unknown pairing code");
      return;
    case ApproveStatus::expired:
      send_dev_error(res, 410, "This code has expired");
      return;
    case ApproveStatus::already_approved:
      send_dev_error(res, 409, "This code was already approved");
      return;
    case ApproveStatus::approved:
      break;
  }
  const auto profile = ctx.store.profile(outcome.account.id);
  send_json(res, 200,
            {{"code", normalized_code(*code)},
             {"account_id", outcome.account.id},
             {"email", outcome.account.email},
             {"username", profile && profile->username ? Json(*profile->username) : Json(nullptr)},
             {"device_id", outcome.device_id}});
}

void pending_codes(Context& ctx, const httplib::Request&, httplib::Response& res) {
  Json list = Json::array();
  for (const PendingCode& p : ctx.store.pending_codes())
    list.push_back({{"code", p.code},
                    {"platform", p.platform},
                    {"name", p.name},
                    {"expires_at", common::format_iso_utc_ms(p.expires_at)}});
  send_json(res, 200, list);
}

void start_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto body = require_body(req, res);
  if (!body) return;
  const std::string profile = string_field(*body, "profile").value_or("general");
  if (!is_one_of(PROFILES, profile)) {
    send_dev_error(res, 400,
                   "profile must be one of general, code, design, study, writing, social");
    return;
  }
  const auto minutes_it = body->find("minutes");
  const double minutes =
      minutes_it == body->end() ? 25.0 : (minutes_it->is_number() ? minutes_it->get<double>() : -1);
  if (!std::isfinite(minutes) || minutes <= 0 || minutes > MAX_SESSION_MINUTES) {
    send_dev_error(res, 400, "minutes must be a number above 0 and at most 1440");
    return;
  }
  const auto account = require_account(ctx, string_field(*body, "email"), res);
  if (!account) return;
  const FocusSession session = ctx.store.start_focus_session(
      account->id, profile, static_cast<int64_t>(std::llround(minutes * 60'000)));
  send_json(res, 200, focus_session_json(session));
}

void end_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto session = ctx.store.end_focus_session(common::ascii_lowercase(req.matches[1].str()));
  if (!session) {
    send_dev_error(res, 404, "Unknown session");
    return;
  }
  send_json(res, 200, focus_session_json(*session));
}

void get_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto session = ctx.store.focus_session(common::ascii_lowercase(req.matches[1].str()));
  if (!session) {
    send_dev_error(res, 404, "Unknown session");
    return;
  }
  send_json(res, 200, focus_session_json(*session));
}

void session_segments(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string id = common::ascii_lowercase(req.matches[1].str());
  if (!ctx.store.focus_session(id)) {
    send_dev_error(res, 404, "Unknown session");
    return;
  }
  Json list = Json::array();
  for (const StoredSegment& s : ctx.store.segments(id)) list.push_back(stored_segment_json(s));
  send_json(res, 200, list);
}

void current_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto account = require_account(ctx, req.get_param_value("email"), res);
  if (!account) return;
  const auto session = ctx.store.running_session(account->id);
  send_json(res, 200, {{"session", session ? focus_session_json(*session) : Json(nullptr)}});
}

void list_devices(Context& ctx, const httplib::Request&, httplib::Response& res) {
  const auto time_or_null = [](const std::optional<int64_t>& ms) {
    return ms ? Json(common::format_iso_utc_ms(*ms)) : Json(nullptr);
  };
  Json list = Json::array();
  for (const Device& d : ctx.store.devices())
    list.push_back({{"id", d.id},
                    {"account_id", d.account_id},
                    {"email", d.email},
                    {"platform", d.platform},
                    {"name", d.name},
                    {"created_at", common::format_iso_utc_ms(d.created_at)},
                    {"revoked_at", time_or_null(d.revoked_at)},
                    {"last_poll_at", time_or_null(d.last_poll_at)}});
  send_json(res, 200, list);
}

void revoke_device(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!ctx.store.revoke_device(common::ascii_lowercase(req.matches[1].str()))) {
    send_dev_error(res, 404, "Unknown or already revoked device");
    return;
  }
  send_json(res, 200, {{"revoked", true}});
}

void sign_out_account(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto body = require_body(req, res);
  if (!body) return;
  const auto account = require_account(ctx, string_field(*body, "email"), res);
  if (!account) return;
  send_json(res, 200, {{"ended_sign_ins", ctx.store.end_account_sign_ins(account->id)}});
}

void health(Context& ctx, const httplib::Request&, httplib::Response& res) {
  send_json(res, 200,
            {{"ok", true},
             {"publishable_key", ctx.publishable_key},
             {"server_now", common::format_iso_utc_ms(ctx.clock.now_ms())}});
}

using DevHandler = void (*)(Context&, const httplib::Request&, httplib::Response&);

httplib::Server::Handler bound(Context& ctx, DevHandler handler) {
  return [&ctx, handler](const httplib::Request& req, httplib::Response& res) {
    handler(ctx, req, res);
  };
}

}  // namespace

void add_dev_routes(httplib::Server& server, Context& ctx, FaultTable& faults, RequestLog& log) {
  constexpr const char* ID = "([0-9A-Fa-f-]{36})";
  server.Get("/dev/v1/health", bound(ctx, health));
  add_post(server, "/dev/v1/approve", bound(ctx, approve));
  server.Get("/dev/v1/pairing", bound(ctx, pending_codes));
  add_post(server, "/dev/v1/sessions", bound(ctx, start_session));
  server.Get("/dev/v1/sessions/current", bound(ctx, current_session));
  server.Get(std::string("/dev/v1/sessions/") + ID, bound(ctx, get_session));
  add_post(server, std::string("/dev/v1/sessions/") + ID + "/end", bound(ctx, end_session));
  server.Get(std::string("/dev/v1/sessions/") + ID + "/segments", bound(ctx, session_segments));
  server.Get("/dev/v1/devices", bound(ctx, list_devices));
  add_post(server, std::string("/dev/v1/devices/") + ID + "/revoke", bound(ctx, revoke_device));
  add_post(server, "/dev/v1/accounts/signout", bound(ctx, sign_out_account));

  add_post(server, "/dev/v1/faults",
           [&faults](const httplib::Request& req, httplib::Response& res) {
             const auto body = require_body(req, res);
             if (!body) return;
             auto parsed = parse_fault(*body);
             if (const auto* error = std::get_if<std::string>(&parsed)) {
               send_dev_error(res, 400, *error);
               return;
             }
             const Json answer = fault_json(std::get<Fault>(parsed));
             faults.add(std::get<Fault>(std::move(parsed)));
             send_json(res, 200, answer);
           });
  server.Get("/dev/v1/faults", [&faults](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, faults.list());
  });
  server.Delete("/dev/v1/faults", [&faults](const httplib::Request&, httplib::Response& res) {
    faults.clear();
    send_no_content(res);
  });
  server.Get("/dev/v1/requests", [&log](const httplib::Request& req, httplib::Response& res) {
    send_json(res, 200, log.list(req.get_param_value("path_prefix")));
  });
  server.Delete("/dev/v1/requests", [&log](const httplib::Request&, httplib::Response& res) {
    log.clear();
    send_no_content(res);
  });
}

}  // namespace kelvora::devbackend
