#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/bridge_message.hpp"

namespace kelvora::shell {
namespace {

class FakeLoginItem final : public LoginItem {
 public:
  common::Result<void> enable() override {
    ++calls["enable"];
    if (fail) return common::failure("no permission");
    enabled = true;
    return {};
  }
  common::Result<void> disable() override {
    ++calls["disable"];
    if (fail) return common::failure("no permission");
    enabled = false;
    return {};
  }
  common::Result<bool> is_enabled() override {
    ++calls["is_enabled"];
    if (fail) return common::failure("no home folder");
    return enabled;
  }
  bool enabled = false;
  bool fail = false;
  std::map<std::string, int>& calls;
  explicit FakeLoginItem(std::map<std::string, int>& c) : calls(c) {}
};

// Records every call any target receives.
struct Host {
  std::map<std::string, int> calls;
  std::vector<std::string> actions;
  std::string samples = "[]";
  FakeLoginItem login{calls};
  CommandTable table{targets()};

  CommandTargets targets() {
    CommandTargets t;
    t.start_tracking = [this] { ++calls["start_tracking"]; };
    t.stop_tracking = [this] { ++calls["stop_tracking"]; };
    t.drain_samples = [this] {
      ++calls["drain_samples"];
      return samples;
    };
    t.device_info = [this] {
      ++calls["device_info"];
      return DeviceInfo{"linux", "Ada's laptop"};
    };
    t.login_item = &login;
    t.page_ready = [this] { ++calls["page_ready"]; };
    t.page_action = [this](const std::string& action) { actions.push_back(action); };
    return t;
  }
  int total_calls() const {
    int n = 0;
    for (const auto& [name, count] : calls) n += count;
    return n + static_cast<int>(actions.size());
  }
};

TEST(CommandTable, AnswersEachCommand) {
  Host host;
  struct Case {
    const char* name;
    Json args;
    Json value;
  };
  const Case cases[] = {
      {"start_tracking", Json::object(), nullptr},
      {"stop_tracking", Json::object(), nullptr},
      {"drain_samples", Json::object(), Json::array()},
      {"device_info", Json::object(), Json::parse(R"({"platform":"linux","name":"Ada's laptop"})")},
      {"dev_log", {{"message", "x"}}, nullptr},
      {"dev_log", {{"message", ""}, {"extra", 1}}, nullptr},
      {"enable", Json::object(), nullptr},
      {"is_enabled", Json::object(), true},
      {"disable", Json::object(), nullptr},
      {"is_enabled", {{"ignored", true}}, false},
      {"page_ready", Json::object(), nullptr},
      {"page_action", {{"action", "unlink"}}, nullptr},
      {"app_name", Json::object(), "Kelvora"},
      {"app_version", Json::object(), "0.1.2"},
      {"app_identifier", Json::object(), "app.kelvora.desktop"},
  };
  for (const Case& c : cases) {
    common::HostReply reply = host.table.dispatch(c.name, c.args);
    EXPECT_TRUE(reply.ok()) << c.name << ": " << reply.error.value_or("");
    EXPECT_EQ(reply.value, c.value) << c.name;
  }
  EXPECT_EQ(host.actions, std::vector<std::string>{"unlink"});
  EXPECT_EQ(host.calls["start_tracking"], 1);
  EXPECT_EQ(host.calls["page_ready"], 1);
}

TEST(CommandTable, StopTrackingForAnUnlinkAlsoTurnsTheDesktopHelpersOff) {
  Host host;
  CommandTargets targets = host.targets();
  targets.unlinked = [&host] { ++host.calls["unlinked"]; };
  CommandTable table(std::move(targets));
  for (const Json& args : {Json::object(), Json{{"unlinked", false}}, Json{{"unlinked", "yes"}}})
    EXPECT_TRUE(table.dispatch("stop_tracking", args).ok()) << args.dump();
  EXPECT_EQ(host.calls["unlinked"], 0);
  EXPECT_TRUE(table.dispatch("stop_tracking", {{"unlinked", true}}).ok());
  EXPECT_EQ(host.calls["unlinked"], 1);
  EXPECT_EQ(host.calls["stop_tracking"], 4);
}

TEST(CommandTable, DeviceInfoKeepsMemberOrder) {
  Host host;
  EXPECT_EQ(host.table.dispatch("device_info", Json::object()).value.dump(),
            R"({"platform":"linux","name":"Ada's laptop"})");
}

TEST(CommandTable, DrainSamplesPassesTheArrayOn) {
  Host host;
  host.samples =
      R"([{"ts":1,"appId":"a","appName":"A","domain":null,"section":null,"title":null,"idleSec":2.5}])";
  common::HostReply reply = host.table.dispatch("drain_samples", Json::object());
  ASSERT_TRUE(reply.value.is_array());
  ASSERT_EQ(reply.value.size(), 1u);
  EXPECT_EQ(reply.value[0]["appId"], "a");
  EXPECT_EQ(reply.value[0]["idleSec"], 2.5);
}

// Only the sampler's reads, whose state locks itself, run off the main thread.
TEST(CommandTable, OnlyTheSamplersReadsRunOnAnyThread) {
  for (const char* name : {"drain_samples", "tracking_notice"})
    EXPECT_TRUE(CommandTable::runs_on_any_thread(name)) << name;
  for (const char* name : {"start_tracking", "stop_tracking", "device_info", "enable", "is_enabled",
                           "turn_on_accessibility", "page_action", "no_such_command", ""})
    EXPECT_FALSE(CommandTable::runs_on_any_thread(name)) << name;
}

TEST(CommandTable, RefusesWithoutTouchingAnything) {
  struct Case {
    const char* name;
    Json args;
    const char* error_start;
  };
  const Case cases[] = {
      {"close_window", Json::object(), "unknown command: close_window"},
      {"", Json::object(), "unknown command"},
      {"Start_Tracking", Json::object(), "unknown command"},
      {"plugin:autostart|enable", Json::object(), "unknown command"},
      {"dev_log", Json::object(), "invalid arguments for dev_log"},
      {"dev_log", {{"message", 5}}, "invalid arguments for dev_log"},
      {"dev_log", {{"message", nullptr}}, "invalid arguments for dev_log"},
      {"dev_log", {{"message", Json::array({"x"})}}, "invalid arguments for dev_log"},
      {"page_action", Json::object(), "invalid arguments for page_action"},
      {"page_action", {{"action", 1}}, "invalid arguments for page_action"},
      {"start_tracking", Json::array(), "invalid arguments for start_tracking"},
      {"enable", "x", "invalid arguments for enable"},
      {"drain_samples", nullptr, "invalid arguments for drain_samples"},
      {"device_info", 3, "invalid arguments for device_info"},
  };
  for (const Case& c : cases) {
    Host host;
    common::HostReply reply = host.table.dispatch(c.name, c.args);
    ASSERT_FALSE(reply.ok()) << c.name;
    EXPECT_TRUE(reply.error->starts_with(c.error_start)) << *reply.error;
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_EQ(host.total_calls(), 0) << c.name;
  }
}

TEST(CommandTable, RefusalTextStaysShortAndValid) {
  Host host;
  std::string name(100000, 'x');
  name += "\xff";
  common::HostReply reply = host.table.dispatch(name, Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_LT(reply.error->size(), 120u);
  Json check = *reply.error;  // throws on invalid UTF-8 when dumped
  EXPECT_NO_THROW(check.dump());
}

TEST(CommandTable, LoginItemFailuresRejectWithTheHelpersText) {
  Host host;
  host.login.fail = true;
  for (const char* name : {"enable", "disable"}) {
    common::HostReply reply = host.table.dispatch(name, Json::object());
    EXPECT_EQ(reply.error, "no permission") << name;
  }
  EXPECT_EQ(host.table.dispatch("is_enabled", Json::object()).error, "no home folder");
}

// The switch's own failure reaches the caller as the reply's error; its
// success answers null, and a desktop without a switch says so.
TEST(CommandTable, TurnOnAccessibilityAnswersTheSwitchsOutcome) {
  Host host;
  CommandTargets targets = host.targets();
  std::optional<std::string> refusal;
  targets.turn_on_accessibility = [&]() -> common::Result<void> {
    if (refusal) return common::failure(*refusal);
    return {};
  };
  CommandTable table(std::move(targets));
  common::HostReply reply = table.dispatch("turn_on_accessibility", Json::object());
  EXPECT_TRUE(reply.ok()) << reply.error.value_or("");
  EXPECT_EQ(reply.value, nullptr);
  refusal = "org.a11y.Bus is not there";
  EXPECT_EQ(table.dispatch("turn_on_accessibility", Json::object()).error, *refusal);
  EXPECT_EQ(host.table.dispatch("turn_on_accessibility", Json::object()).error,
            "no accessibility switch here");
}

TEST(BridgeMessage, RunsThePagesOwnCommands) {
  Host host;
  common::HostReply reply = handle_bridge_message(
      host.table, R"({"name":"page_action","args":{"action":"unlink"}})", true);
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(host.actions, std::vector<std::string>{"unlink"});
  EXPECT_TRUE(handle_bridge_message(host.table, R"({"name":"page_ready","args":{}})", true).ok());
}

// The page draws and reports actions; the host's other commands are the
// native side's own and are unknown to it, while the table still runs them.
TEST(BridgeMessage, RefusesTheNativeSidesCommandsAsUnknown) {
  for (const char* name :
       {"start_tracking", "stop_tracking", "drain_samples", "device_info", "dev_log", "enable",
        "disable", "is_enabled", "app_name", "app_version", "app_identifier"}) {
    Host host;
    const std::string message = std::string(R"({"name":")") + name + R"(","args":{}})";
    common::HostReply reply = handle_bridge_message(host.table, message, true);
    ASSERT_FALSE(reply.ok()) << name;
    EXPECT_EQ(*reply.error, std::string("unknown command: ") + name);
    EXPECT_EQ(host.total_calls(), 0) << name;
    EXPECT_TRUE(host.table.dispatch(name, Json{{"message", "x"}}).ok()) << name;
  }
}

TEST(BridgeMessage, RefusesBadMessagesAndForeignSenders) {
  struct Case {
    std::string json;
    bool permitted;
    const char* error_start;
  };
  const Case cases[] = {
      {R"({"name":"app_name","args":{}})", false, "not permitted"},
      {R"({"name":"enable","args":{}})", false, "not permitted"},
      {"garbage", false, "not permitted"},
      {"not json", true, "invalid arguments"},
      {"[]", true, "invalid arguments"},
      {"\"app_name\"", true, "invalid arguments"},
      {R"({"args":{}})", true, "invalid arguments"},
      {R"({"name":7,"args":{}})", true, "invalid arguments"},
      {R"({"name":"page_ready"})", true, "invalid arguments for page_ready"},
      {R"({"name":"page_ready","args":[1]})", true, "invalid arguments for page_ready"},
      {R"({"name":"page_action","args":{}})", true, "invalid arguments for page_action"},
      {R"({"name":"page_action","args":{"action":")" + std::string(MAX_MESSAGE_BYTES, 'm') + "\"}}",
       true, "invalid arguments for message: too large"},
  };
  for (const Case& c : cases) {
    Host host;
    common::HostReply reply = handle_bridge_message(host.table, c.json, c.permitted);
    ASSERT_FALSE(reply.ok()) << c.json.substr(0, 60);
    EXPECT_TRUE(reply.error->starts_with(c.error_start)) << *reply.error;
    EXPECT_EQ(host.total_calls(), 0);
  }
}

}  // namespace
}  // namespace kelvora::shell
