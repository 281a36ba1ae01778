#include "link/auth_error.hpp"

#include <cctype>

#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

constexpr std::string_view SESSION_MISSING_MESSAGE = "Auth session missing";
constexpr std::string_view SESSION_NOT_FOUND = "session_not_found";

// msg, else message, else error_description, else error, else the body.
std::string message_of(const Json& body, std::string_view raw) {
  for (std::string_view key : {"msg", "message", "error_description", "error"}) {
    if (auto text = string_member(body, key)) return error_text(*text);
  }
  return error_text(raw);
}

std::string code_of(const Json& body, const HttpResponse& response) {
  const auto version = response.header("X-Supabase-Api-Version");
  const bool new_form = version && api_version_at_least_2024(*version);
  return string_member(body, new_form ? "code" : "error_code").value_or("");
}

}  // namespace

bool is_retryable_auth_status(int status) {
  return (status >= 500 && status <= 504) || (status >= 520 && status <= 530);
}

bool is_retryable(const AuthError& error) {
  if (error.no_answer) return error.transport_retryable;
  return is_retryable_auth_status(error.status);
}

bool is_passing(const AuthError& error) {
  if (error.no_answer) return true;
  if (error.status >= 500 || error.status == 408 || error.status == 429) return true;
  return error.code == "refresh_discarded" || error.code == "unexpected_answer";
}

AuthError waiting_for_token_error(std::string_view why) {
  AuthError e;
  e.message = "Waiting for a usable sign-in: " + std::string(why);
  e.no_answer = true;
  e.transport_retryable = true;
  return e;
}

AuthError session_missing_error() {
  AuthError e;
  e.message = std::string(SESSION_MISSING_MESSAGE);
  e.status = 400;
  e.session_missing = true;
  return e;
}

AuthError discarded_refresh_error() {
  AuthError e;
  e.message = "The session changed while it was being refreshed; the refreshed tokens were dropped";
  e.status = 409;
  e.code = "refresh_discarded";
  return e;
}

AuthError auth_error_from_failure(const TransportFailure& failure) {
  AuthError e;
  e.message = error_text(failure.name + ": " + failure.text);
  e.status = 0;
  e.no_answer = true;
  e.transport_retryable = failure.retryable;
  return e;
}

AuthError unexpected_auth_answer(int status, std::string_view what) {
  AuthError e;
  e.message = std::string(what);
  e.status = status;
  e.code = "unexpected_answer";
  return e;
}

AuthError auth_error_from_answer(const HttpResponse& response) {
  AuthError e;
  e.status = response.status > 0 ? response.status : 500;
  const auto body = parse_json(response.body);
  if (!body || !body->is_object()) {
    e.message = (is_retryable_auth_status(e.status) || response.body.empty())
                    ? status_text_or_number(response.status_text, e.status)
                    : error_text(response.body);
    return e;
  }
  e.message = message_of(*body, response.body);
  e.code = code_of(*body, response);
  if (e.code == SESSION_NOT_FOUND) {
    e.session_missing = true;
    e.status = 400;
  }
  return e;
}

bool api_version_at_least_2024(std::string_view value) {
  if (value.size() != 10 || value[4] != '-' || value[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  }
  const int month = std::stoi(std::string(value.substr(5, 2)));
  const int day = std::stoi(std::string(value.substr(8, 2)));
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return value >= std::string_view("2024-01-01");
}

}  // namespace kelvora::link
