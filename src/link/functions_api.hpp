#pragma once
// The functions interface: one POST with a JSON body, never retried.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "link/backend_address.hpp"
#include "link/function_result.hpp"
#include "link/http.hpp"

namespace kelvora::link {

class FunctionsApi {
 public:
  FunctionsApi(Http& http, BackendEndpoints endpoints, std::string key);

  // POST {functions}/<name> with `body` as JSON.
  FunctionResult invoke(std::string_view name, const Json& body,
                        const std::optional<std::string>& access_token);
  // The server's clock as the last answer's Date header gave it (epoch ms);
  // none when that answer had none or no answer came.
  std::optional<int64_t> last_answer_date_ms() const { return last_answer_date_; }

 private:
  Http& http_;
  BackendEndpoints endpoints_;
  std::string key_;
  std::optional<int64_t> last_answer_date_;
};

}  // namespace kelvora::link
