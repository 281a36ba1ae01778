// Messages of the web bridge (the page's JSON text) through
// handle_bridge_message and the command table, with stand-ins for what the
// commands act on. Properties: nothing throws; a refusal's text is valid
// UTF-8 and stays short whatever the message (names are cut); a message
// from another sender runs nothing; only page_action hands its text on.
#include <cstdint>
#include <string>

#include "common/utf8.hpp"
#include "property_check.hpp"
#include "shell/bridge_message.hpp"
#include "shell/commands.hpp"

using namespace kelvora;
using namespace kelvora::shell;
using kelvora::fuzz::hex;

namespace {

class StubLoginItem final : public LoginItem {
 public:
  kelvora::common::Result<void> enable() override {
    ++calls;
    return {};
  }
  kelvora::common::Result<void> disable() override {
    ++calls;
    return kelvora::common::failure("could not remove \xff item");
  }
  kelvora::common::Result<bool> is_enabled() override {
    ++calls;
    return true;
  }
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20) + 16) return 0;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  int ran = 0;
  std::string action;
  StubLoginItem login;
  CommandTargets targets;
  targets.start_tracking = [&] { ++ran; };
  targets.stop_tracking = [&] { ++ran; };
  targets.drain_samples = [&] {
    ++ran;
    return std::string("[{\"ts\":1}]");
  };
  targets.device_info = [&] {
    ++ran;
    return DeviceInfo{};
  };
  targets.login_item = &login;
  targets.page_ready = [&] { ++ran; };
  targets.page_action = [&](const std::string& a) {
    ++ran;
    action = a;
  };
  CommandTable table(targets);

  const common::HostReply refused = handle_bridge_message(table, message, false);
  FUZZ_CHECK(!refused.ok() && ran == 0 && login.calls == 0, "a message from elsewhere ran");

  const common::HostReply reply = handle_bridge_message(table, message, true);
  if (reply.error) {
    FUZZ_CHECK(common::is_valid_utf8(*reply.error), "refusal not UTF-8: " + hex(*reply.error));
    FUZZ_CHECK(reply.error->size() <= 400,
               "refusal of " + std::to_string(reply.error->size()) + " bytes");
  }
  (void)reply.value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!action.empty()) FUZZ_CHECK(common::is_valid_utf8(action), "action not UTF-8");
  return 0;
}
