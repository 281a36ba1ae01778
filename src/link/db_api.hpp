#pragma once
// The database interface: procedure calls (never retried) and reads (GET,
// retried on no answer, 503 and 520).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/json.hpp"
#include "link/backend_address.hpp"
#include "link/db_result.hpp"
#include "link/http.hpp"

namespace kelvora::link {

inline constexpr int MAX_GET_RETRIES = 3;

// The wait before GET retry n (1, 2, 3): the Retry-After header of a 503 or
// 520 answer when it has one (its leading whole number of seconds; 0 when it
// has none or is negative), else min(1000 * 2^(n-1), 30000) ms.
int64_t get_retry_delay_ms(int retry, const std::optional<std::string>& retry_after);

// True for names of procedures, tables and functions the client will put
// into a path: 1 to 63 of [A-Za-z0-9_-].
bool is_safe_name(std::string_view name);

// `text` percent-encoded for a query value (all but A-Z a-z 0-9 - . _ ~).
std::string percent_encode(std::string_view text);

class DbApi {
 public:
  DbApi(Http& http, common::Clock& clock, BackendEndpoints endpoints, std::string key);

  // POST {rest}/rpc/<name> with `args`; Content-Profile "public".
  DbResult rpc(std::string_view name, const Json& args,
               const std::optional<std::string>& access_token);
  // GET {rest}/<table>?select=<columns>&<column>=eq.<value>, one row or none:
  // more than one row is the PGRST116 error (status 406).
  DbResult maybe_single(std::string_view table, std::string_view columns, std::string_view column,
                        std::string_view value, const std::optional<std::string>& access_token);

  // Asked before each retry's wait: true ends the retries early.
  void set_interrupted(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }

 private:
  HttpResult get_with_retries(const std::string& url,
                              const std::optional<std::string>& access_token);

  Http& http_;
  common::Clock& clock_;
  BackendEndpoints endpoints_;
  std::string key_;
  std::function<bool()> interrupted_;
};

}  // namespace kelvora::link
