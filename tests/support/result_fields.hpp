#pragma once
// The backend client's results seen as the wire's {data, error, status}
// shape, so that one table of cases checks an answer and a failure alike.
#include <optional>

#include "common/json.hpp"
#include "common/result.hpp"
#include "link/db_result.hpp"

namespace kelvora::testing {

// The error of a failed result; none for a successful one.
template <typename T, typename E>
std::optional<E> error_of(const common::Result<T, E>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// The data of a result; null for a failed one.
template <typename E>
Json data_of(const common::Result<Json, E>& result) {
  return result ? *result : Json();
}
inline Json data_of(const link::DbResult& result) { return result ? result->data : Json(); }

// The HTTP status of a database answer, failed or not; 0 when none came.
inline int status_of(const link::DbResult& result) {
  return result ? result->status : result.error().status;
}

}  // namespace kelvora::testing
