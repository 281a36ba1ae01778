#include "link/functions_api.hpp"

#include "common/iso_time.hpp"
#include "common/timings.hpp"
#include "link/db_api.hpp"
#include "link/request_headers.hpp"
#include "link/response_text.hpp"

namespace kelvora::link {

FunctionsApi::FunctionsApi(Http& http, BackendEndpoints endpoints, std::string key)
    : http_(http), endpoints_(std::move(endpoints)), key_(std::move(key)) {}

FunctionResult FunctionsApi::invoke(std::string_view name, const Json& body,
                                    const std::optional<std::string>& access_token) {
  if (!is_safe_name(name)) return function_refused("Not a function name: " + error_text(name));
  HttpHeaders headers = function_headers(key_, access_token);
  headers.push_back({"Content-Type", std::string(JSON_CONTENT_TYPE)});
  HttpResult result = http_.send({"POST", endpoints_.functions + "/" + std::string(name), headers,
                                  json_text(body), common::ENGINE_REQUEST_TIME_LIMIT});
  last_answer_date_.reset();
  if (!result) return function_result_from_failure(result.error());
  if (const auto date = result->header("Date"))
    last_answer_date_ = common::parse_http_date_ms(*date);
  return function_result_from_answer(std::move(*result));
}

}  // namespace kelvora::link
