#pragma once
// The command table: every name the engine or the web page may call, what
// each takes and what it answers. Plain C++: the web bridge and the engine
// thread's callHost both dispatch here, on the main thread, one call at a
// time; only the commands that run on any thread (runs_on_any_thread) may
// also run on the caller's thread, alongside the main thread's.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/host_bridge.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/device_info.hpp"
#include "shell/login_item.hpp"

namespace kelvora::shell {

// What the commands act on. Each member is called only by its command.
struct CommandTargets {
  std::function<void()> start_tracking;
  std::function<void()> stop_tracking;
  // After a stop_tracking for an unlink: the desktop helpers the sampler set
  // up (GNOME Shell's extension) are turned off. May be empty.
  std::function<void()> unlinked;
  std::function<std::string()> drain_samples;  // the JSON array text of the samples
  // What the front-window source lacks while tracking, for the linked screen.
  std::function<std::optional<std::string>()> tracking_notice;
  std::function<DeviceInfo()> device_info;
  LoginItem* login_item = nullptr;
  std::function<std::optional<bool>()> accessibility_enabled;  // none: no switch here
  std::function<common::Result<void>()> turn_on_accessibility;
  std::function<void()> page_ready;                     // the page's script has loaded
  std::function<void(const std::string&)> page_action;  // a user action, queued to the engine
};

// The bridge's own refusals. Their texts are the bridge's; the page does not
// depend on their wording.
enum class BridgeRefusal { unknown_command, invalid_argument, not_permitted };

// The refusal as a reply: "unknown command: x", "invalid arguments for x: ...".
common::HostReply refuse(BridgeRefusal refusal, std::string_view command, std::string_view detail);

class CommandTable {
 public:
  explicit CommandTable(CommandTargets targets);

  // Runs `name` with `args`. Arguments must be a JSON object (members a
  // command does not take are ignored); anything else is refused before the
  // name is looked at further. A name not in the table is refused and
  // changes nothing.
  common::HostReply dispatch(std::string_view name, const Json& args);

  // Whether `name` may run on any thread, alongside a command on the main
  // thread: it touches only state that locks itself (the sampler's buffer
  // and notice), so the engine's calls of it every tick need no hop through
  // the main thread.
  static bool runs_on_any_thread(std::string_view name);

 private:
  CommandTargets targets_;
};

}  // namespace kelvora::shell
