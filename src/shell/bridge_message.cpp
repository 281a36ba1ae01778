#include "shell/bridge_message.hpp"

#include <array>
#include <string>

namespace kelvora::shell {
namespace {

// The drawing page only says that it is ready and reports the user's
// actions; every other command is the native side's own.
constexpr std::array<std::string_view, 2> PAGE_COMMANDS = {"page_ready", "page_action"};

bool is_page_command(std::string_view name) {
  for (std::string_view command : PAGE_COMMANDS) {
    if (command == name) return true;
  }
  return false;
}

}  // namespace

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
  if (!is_page_command(command)) return refuse(BridgeRefusal::unknown_command, command, {});
  auto args = message.find("args");
  if (args == message.end()) {
    return refuse(BridgeRefusal::invalid_argument, command, "arguments must be a JSON object");
  }
  return commands.dispatch(command, *args);
}

}  // namespace kelvora::shell
