#include "link/db_api.hpp"

#include <algorithm>
#include <cctype>

#include "common/timings.hpp"
#include "link/request_headers.hpp"
#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

bool is_retried_status(int status) { return status == 503 || status == 520; }

// parseInt-like: blanks, an optional sign, digits. Nothing when no digit.
std::optional<int64_t> leading_whole_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  bool any = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    any = true;
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1'000'000'000);
  }
  if (!any) return std::nullopt;
  return negative ? -value : value;
}

DbResult multiple_rows() {
  return common::failure(DbError{std::string(MULTIPLE_ROWS_CODE),
                                 std::string(MULTIPLE_ROWS_MESSAGE), "", "", 406,
                                 "Not Acceptable"});
}

}  // namespace

int64_t get_retry_delay_ms(int retry, const std::optional<std::string>& retry_after) {
  if (retry_after) {
    const int64_t seconds = std::max<int64_t>(0, leading_whole_number(*retry_after).value_or(0));
    return std::min(seconds * 1000, common::to_ms(common::MAX_RETRY_AFTER));
  }
  const int shift = std::clamp(retry - 1, 0, 30);
  return std::min<int64_t>(int64_t{1000} << shift, common::to_ms(common::MAX_GET_BACKOFF));
}

bool is_safe_name(std::string_view name) {
  return !name.empty() && name.size() <= 63 &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

std::string percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

DbApi::DbApi(Http& http, common::Clock& clock, BackendEndpoints endpoints, std::string key)
    : http_(http), clock_(clock), endpoints_(std::move(endpoints)), key_(std::move(key)) {}

DbResult DbApi::rpc(std::string_view name, const Json& args,
                    const std::optional<std::string>& access_token) {
  if (!is_safe_name(name)) return db_refused("Not a procedure name: " + error_text(name));
  HttpHeaders headers = db_headers(key_, access_token);
  headers.push_back({"Content-Type", std::string(JSON_CONTENT_TYPE)});
  headers.push_back({"Content-Profile", std::string(DB_SCHEMA)});
  const Json body = args.is_null() ? Json::object() : args;
  HttpResult result = http_.send({"POST", endpoints_.rest + "/rpc/" + std::string(name), headers,
                                  json_text(body), common::ENGINE_REQUEST_TIME_LIMIT});
  if (!result) return db_result_from_failure(result.error());
  return db_result_from_answer(*result);
}

HttpResult DbApi::get_with_retries(const std::string& url,
                                   const std::optional<std::string>& access_token) {
  HttpHeaders headers = db_headers(key_, access_token);
  headers.push_back({"Accept-Profile", std::string(DB_SCHEMA)});
  for (int retry = 0;; ++retry) {
    HttpHeaders these = headers;
    if (retry > 0) these.push_back({"X-Retry-Count", std::to_string(retry)});
    HttpResult result =
        http_.send({"GET", url, these, std::nullopt, common::ENGINE_REQUEST_TIME_LIMIT});
    if (retry == MAX_GET_RETRIES) return result;
    std::optional<std::string> retry_after;
    if (!result) {
      if (!result.error().retryable) return result;
    } else if (is_retried_status(result->status)) {
      retry_after = result->header("Retry-After");
    } else {
      return result;
    }
    if (!common::sleep_unless(clock_, get_retry_delay_ms(retry + 1, retry_after), interrupted_))
      return result;
  }
}

DbResult DbApi::maybe_single(std::string_view table, std::string_view columns,
                             std::string_view column, std::string_view value,
                             const std::optional<std::string>& access_token) {
  if (!is_safe_name(table) || !is_safe_name(column))
    return db_refused("Not a table or column name");
  const std::string url = endpoints_.rest + "/" + std::string(table) +
                          "?select=" + percent_encode(columns) + "&" + std::string(column) +
                          "=eq." + percent_encode(value);
  HttpResult result = get_with_retries(url, access_token);
  if (!result) return db_result_from_failure(result.error());
  DbResult r = db_result_from_answer(*result);
  if (!r) return r;
  if (!r->data.is_array()) {
    return common::failure(
        DbError{"", "The database answered a read with something other than a list of rows", "", "",
                r->status, r->statusText});
  }
  if (r->data.size() > 1) return multiple_rows();
  if (r->data.size() == 1 && !r->data[0].is_object()) {
    return common::failure(DbError{"",
                                   "The database answered a read with a row that is not an object",
                                   "", "", r->status, r->statusText});
  }
  r->data = r->data.empty() ? Json(nullptr) : Json(r->data[0]);
  return r;
}

}  // namespace kelvora::link
