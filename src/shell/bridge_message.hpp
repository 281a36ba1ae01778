#pragma once
// One message of the web bridge, as the relay posts it: {"name", "args"}.
#include <cstddef>
#include <string_view>

#include "common/host_bridge.hpp"
#include "shell/commands.hpp"

namespace kelvora::shell {

// A bridge message larger than this (as JSON) is refused unread.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 1 << 20;

// Checks a message (its JSON text) and runs it through the command table: it
// must be an object {"name": text, "args": ...} of at most MAX_MESSAGE_BYTES
// naming one of the drawing page's commands (page_ready, page_action); any
// other name gets the unknown-command refusal, as a name not in the table
// would. The table itself refuses arguments that are not an object. A sender that
// is not `permitted` gets the not-permitted refusal and nothing runs.
common::HostReply handle_bridge_message(CommandTable& commands, std::string_view message_json,
                                        bool permitted);

}  // namespace kelvora::shell
