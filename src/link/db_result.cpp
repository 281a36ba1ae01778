#include "link/db_result.hpp"

#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

std::string text_member(const Json& body, std::string_view key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return {};
  if (it->is_string()) return error_text(it->get<std::string>());
  return {};
}

DbError error_from_body(const HttpResponse& response) {
  auto body = parse_json(response.body);
  if (!body || !body->is_object()) {
    DbError e;
    e.message = response.body.empty() ? status_text_or_number(response.status_text, response.status)
                                      : error_text(response.body);
    return e;
  }
  DbError e{text_member(*body, "code"), text_member(*body, "message"),
            text_member(*body, "details"), text_member(*body, "hint")};
  // Some codes come as numbers from older servers.
  if (e.code.empty() && body->contains("code") && (*body)["code"].is_number_integer()) {
    e.code = std::to_string((*body)["code"].get<long long>());
  }
  return e;
}

}  // namespace

DbResult db_result_from_failure(const TransportFailure& failure) {
  return common::failure(DbError{"", error_text(failure.name + ": " + failure.text), "", ""});
}

DbResult db_result_from_answer(const HttpResponse& response) {
  if (response.status < 200 || response.status > 299) {
    DbError e = error_from_body(response);
    e.status = response.status;
    e.statusText = response.status_text;
    return common::failure(std::move(e));
  }
  DbAnswer answer{nullptr, response.status, response.status_text};
  if (response.body.empty()) return answer;
  auto body = parse_json(response.body);
  if (!body) {
    return common::failure(DbError{"", "The database answered with a body that is not JSON", "", "",
                                   response.status, response.status_text});
  }
  answer.data = std::move(*body);
  return answer;
}

DbResult db_refused(std::string message) {
  return common::failure(DbError{"", std::move(message), "", ""});
}

bool is_refused_token(const DbResult& result) {
  if (result.ok() || result.error().status != 401) return false;
  return result.error().code == TOKEN_NOT_DECODED_CODE ||
         result.error().code == TOKEN_CLAIMS_FAILED_CODE;
}

}  // namespace kelvora::link
