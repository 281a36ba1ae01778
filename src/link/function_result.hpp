#pragma once
// Results of the functions interface.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "link/http.hpp"

namespace kelvora::link {

enum class FunctionErrorKind {
  fetch,   // the request got no answer
  relay,   // the relay in front of the function failed (x-relay-error: true)
  http,    // any other answer whose status is not 2xx
  decode,  // a 2xx answer whose body does not decode as its Content-Type says
};

inline constexpr std::string_view FETCH_ERROR_MESSAGE =
    "Failed to send a request to the Edge Function";
inline constexpr std::string_view RELAY_ERROR_MESSAGE = "Relay Error invoking the Edge Function";
inline constexpr std::string_view HTTP_ERROR_MESSAGE =
    "Edge Function returned a non-2xx status code";
inline constexpr std::string_view DECODE_ERROR_MESSAGE =
    "Edge Function returned a body that is not valid JSON";

struct FunctionError {
  FunctionErrorKind kind = FunctionErrorKind::fetch;
  std::string message;  // one of the fixed messages above
  int status = 0;       // the answer's status; 0 for a fetch error
  std::string body;     // the answer's body as it came (relay, http, decode)
  HttpHeaders headers;  // the answer's headers (relay, http, decode)
  std::string detail;   // fetch errors: the transport failure, "<name>: <text>"
};

// The answer's data decoded, or the error.
using FunctionResult = common::Result<Json, FunctionError>;

FunctionResult function_result_from_failure(const TransportFailure& failure);
// A 2xx body decoded by its Content-Type ("application/json" parsed, an
// empty JSON body null, any other type the text as a JSON string), or the
// relay/http/decode error.
FunctionResult function_result_from_answer(HttpResponse response);
FunctionResult function_refused(std::string detail);

// The media type of a Content-Type value: the part before ";", trimmed,
// lower case; "text/plain" when absent.
std::string media_type(const std::optional<std::string>& content_type);

}  // namespace kelvora::link
