#include "shell/bridge_message.hpp"

#include <string>

namespace kelvora::shell {

common::HostReply handle_bridge_message(CommandTable& commands, std::string_view message_json,
                                        bool permitted) {
  // Nothing of a message from elsewhere is read, not even its name.
  if (!permitted) return refuse(BridgeRefusal::not_permitted, "message", "wrong sender");
  if (message_json.size() > MAX_MESSAGE_BYTES) {
    return refuse(BridgeRefusal::invalid_argument, "message", "too large");
  }
  Json message = Json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  auto name = message.is_object() ? message.find("name") : message.end();
  if (!message.is_object() || name == message.end() || !name->is_string()) {
    return refuse(BridgeRefusal::invalid_argument, "message", "expected {name, args}");
  }
  std::string command = name->get<std::string>();
  auto args = message.find("args");
  if (args == message.end()) {
    return refuse(BridgeRefusal::invalid_argument, command, "arguments must be a JSON object");
  }
  return commands.dispatch(command, *args);
}

}  // namespace kelvora::shell
