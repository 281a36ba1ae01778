#include "link/function_result.hpp"

#include "common/ascii_text.hpp"
#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

FunctionResult answer_error(FunctionErrorKind kind, std::string_view message,
                            HttpResponse& response) {
  return common::failure(FunctionError{kind, std::string(message), response.status,
                                       std::move(response.body), std::move(response.headers), ""});
}

}  // namespace

std::string media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return "text/plain";
  std::string_view value = *content_type;
  value = value.substr(0, value.find(';'));
  return common::ascii_lowercase(common::trim_white_space(value));
}

FunctionResult function_refused(std::string detail) {
  return common::failure(FunctionError{
      FunctionErrorKind::fetch, std::string(FETCH_ERROR_MESSAGE), 0, "", {}, std::move(detail)});
}

FunctionResult function_result_from_failure(const TransportFailure& failure) {
  return function_refused(error_text(failure.name + ": " + failure.text));
}

FunctionResult function_result_from_answer(HttpResponse response) {
  if (response.header("x-relay-error") == std::optional<std::string>("true")) {
    return answer_error(FunctionErrorKind::relay, RELAY_ERROR_MESSAGE, response);
  }
  if (response.status < 200 || response.status > 299) {
    return answer_error(FunctionErrorKind::http, HTTP_ERROR_MESSAGE, response);
  }
  if (media_type(response.header("Content-Type")) != "application/json")
    return Json(common::sanitize_utf8(response.body));
  if (response.body.empty()) return Json(nullptr);
  auto body = parse_json(response.body);
  if (!body) return answer_error(FunctionErrorKind::decode, DECODE_ERROR_MESSAGE, response);
  return std::move(*body);
}

}  // namespace kelvora::link
