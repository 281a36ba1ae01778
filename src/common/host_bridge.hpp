#pragma once
// The engine's one way to the host: a command name with a JSON object of
// named arguments, answered by a JSON value or an error text.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace kelvora::common {

struct HostReply {
  Json value;                        // the command's result (null when it has none)
  std::optional<std::string> error;  // set when the bridge refused or failed the call
  bool ok() const { return !error.has_value(); }
};

class HostBridge {
 public:
  virtual ~HostBridge() = default;
  virtual HostReply callHost(std::string_view name, const Json& args = Json::object()) = 0;
  // The caller is stopping: a call still waiting for the host answers an
  // error now, and so does every later call. Bridges that answer at once
  // have nothing to do.
  virtual void close() {}
};

}  // namespace kelvora::common
