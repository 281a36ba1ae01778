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
  DbError e{text_member(*body, "code"), text_member(*body, "message"), text_member(*body, "details"),
            text_member(*body, "hint")};
  // Some codes come as numbers from older servers.
  if (e.code.empty() && body->contains("code") && (*body)["code"].is_number_integer()) {
    e.code = std::to_string((*body)["code"].get<long long>());
  }
  return e;
}

}  // namespace

DbResult db_result_from_failure(const TransportFailure& failure) {
  DbResult r;
  r.error = DbError{"", error_text(failure.name + ": " + failure.text), "", ""};
  return r;
}

DbResult db_result_from_answer(const HttpResponse& response) {
  DbResult r;
  r.status = response.status;
  r.statusText = response.status_text;
  if (response.status < 200 || response.status > 299) {
    r.error = error_from_body(response);
    return r;
  }
  if (response.body.empty()) return r;
  auto body = parse_json(response.body);
  if (!body) {
    r.error = DbError{"", "The database answered with a body that is not JSON", "", ""};
    return r;
  }
  r.data = std::move(*body);
  return r;
}

DbResult db_refused(std::string message) {
  DbResult r;
  r.error = DbError{"", std::move(message), "", ""};
  return r;
}

bool is_refused_token(const DbResult& result) {
  if (!result.error || result.status != 401) return false;
  return result.error->code == TOKEN_NOT_DECODED_CODE || result.error->code == TOKEN_CLAIMS_FAILED_CODE;
}

}  // namespace kelvora::link
