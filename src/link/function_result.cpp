#include "link/function_result.hpp"

#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

FunctionResult answer_error(FunctionErrorKind kind, std::string_view message, HttpResponse& response) {
  FunctionResult r;
  r.error = FunctionError{kind, std::string(message), response.status, std::move(response.body),
                          std::move(response.headers), ""};
  return r;
}

}  // namespace

std::string media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return "text/plain";
  std::string_view value = *content_type;
  value = value.substr(0, value.find(';'));
  std::string type = common::trim_white_space(value);
  for (auto& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return type;
}

FunctionResult function_result_from_failure(const TransportFailure& failure) {
  FunctionResult r;
  r.error = FunctionError{FunctionErrorKind::fetch, std::string(FETCH_ERROR_MESSAGE), 0, "", {},
                          error_text(failure.name + ": " + failure.text)};
  return r;
}

FunctionResult function_refused(std::string detail) {
  FunctionResult r;
  r.error = FunctionError{FunctionErrorKind::fetch, std::string(FETCH_ERROR_MESSAGE), 0, "", {}, std::move(detail)};
  return r;
}

FunctionResult function_result_from_answer(HttpResponse response) {
  if (response.header("x-relay-error") == std::optional<std::string>("true")) {
    return answer_error(FunctionErrorKind::relay, RELAY_ERROR_MESSAGE, response);
  }
  if (response.status < 200 || response.status > 299) {
    return answer_error(FunctionErrorKind::http, HTTP_ERROR_MESSAGE, response);
  }
  FunctionResult r;
  if (media_type(response.header("Content-Type")) != "application/json") {
    r.data = common::sanitize_utf8(response.body);
    return r;
  }
  if (response.body.empty()) return r;
  auto body = parse_json(response.body);
  if (!body) return answer_error(FunctionErrorKind::decode, DECODE_ERROR_MESSAGE, response);
  r.data = std::move(*body);
  return r;
}

}  // namespace kelvora::link
