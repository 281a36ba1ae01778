#pragma once
// Results of the database interface (procedure calls and table reads).
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "link/http.hpp"

namespace kelvora::link {

struct DbError {
  // A PostgreSQL SQLSTATE ("42501", "P0002"), a PostgREST code ("PGRST116",
  // "PGRST301"), or empty when no answer came.
  std::string code;
  std::string message;
  std::string details;
  std::string hint;
  int status = 0;  // HTTP status; 0 when no answer came
  std::string statusText{};
};

struct DbAnswer {
  Json data;  // the parsed answer; null for an empty one
  int status = 0;
  std::string statusText{};
};

using DbResult = common::Result<DbAnswer, DbError>;

inline constexpr std::string_view MULTIPLE_ROWS_CODE = "PGRST116";
inline constexpr std::string_view MULTIPLE_ROWS_MESSAGE =
    "JSON object requested, multiple (or no) rows returned";

// The database's refusals of an access token: PGRST301 (cannot be decoded;
// older servers also answer an expired token so) and PGRST303 (a claims
// check failed: an expired token on newer servers).
inline constexpr std::string_view TOKEN_NOT_DECODED_CODE = "PGRST301";
inline constexpr std::string_view TOKEN_CLAIMS_FAILED_CODE = "PGRST303";
bool is_refused_token(const DbResult& result);

// A request that got no answer: code "", message "<name>: <text>", status 0.
DbResult db_result_from_failure(const TransportFailure& failure);
// Any answer: a 2xx body parsed as JSON (empty: null); otherwise the error
// the body describes.
DbResult db_result_from_answer(const HttpResponse& response);
// A request the client refused to build (a bad procedure name, say).
DbResult db_refused(std::string message);

}  // namespace kelvora::link
