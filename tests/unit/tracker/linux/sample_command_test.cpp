// kelvora-dev sample: the real sampler on a private Xvfb, run as a program.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "support/private_x_server.hpp"
#include "support/run_program.hpp"
#include "support/temp_folder.hpp"
#include "support/x11_test_client.hpp"

namespace kelvora {
namespace {

using testing::run_program;

// A private Xvfb with a window of class "Code" in front.
struct CodeInFront {
  std::unique_ptr<testing::PrivateXServer> server = testing::PrivateXServer::start();
  std::unique_ptr<testing::X11TestClient> client =
      server ? std::make_unique<testing::X11TestClient>(server->display()) : nullptr;
  Window window = None;

  // Shows the window; false when the server cannot be reached.
  bool show(std::string_view title = {}) {
    if (!client || !client->connected()) return false;
    window = client->make_window();
    client->set_wm_class(window, "code", "Code");
    if (!title.empty()) client->set_net_wm_name(window, title);
    client->set_active_window(window);
    return true;
  }
};

TEST(SampleCommand, SamplesTheFrontWindowOfTheDisplay) {
  CodeInFront x;
  if (!x.server) GTEST_SKIP() << "no Xvfb could be started";
  ASSERT_TRUE(x.show());
  const auto& server = x.server;
  testing::TempFolder data_home;
  data_home.write(
      "applications/code.desktop",
      "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nStartupWMClass=Code\n");

  // The first tick comes at once, so half a second holds one sample.
  const auto result = run_program({KELVORA_DEV_PROGRAM, "sample", "--seconds", "0.5"}, "",
                                  {{"DISPLAY", server->display()},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"XDG_DATA_HOME", data_home.path().string()},
                                   {"XDG_DATA_DIRS", "/nonexistent"}});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const Json drained = Json::parse(result.standard_output);
  ASSERT_EQ(drained.size(), 1u) << result.standard_output;
  EXPECT_EQ(drained[0]["appId"], "com.microsoft.VSCode");
  EXPECT_EQ(drained[0]["appName"], "Visual Studio Code");
  EXPECT_TRUE(drained[0]["section"].is_null());
}

// KELVORA_DEBUG, read as the program starts, traces the sources chosen and
// names a category it does not know; no trace carries the window's title.
// Without it nothing is traced.
TEST(SampleCommand, KelvoraDebugTracesTheSourcesChosenAndNeverATitle) {
  CodeInFront x;
  if (!x.server) GTEST_SKIP() << "no Xvfb could be started";
  ASSERT_TRUE(x.show("secret-plans.txt - Visual Studio Code"));
  const auto& server = x.server;
  for (const std::optional<std::string>& debug :
       {std::optional<std::string>("all,bogus"), std::optional<std::string>()}) {
    const auto result = run_program({KELVORA_DEV_PROGRAM, "sample", "--seconds", "0.5"}, "",
                                    {{"DISPLAY", server->display()},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"KELVORA_DEBUG", debug}});
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    const std::string& said = result.standard_error;
    EXPECT_EQ(said.find("kelvora: sampler: debug: the app in front from x11, the idle time from "
                        "x11\n") != std::string::npos,
              debug.has_value())
        << said;
    EXPECT_EQ(said.find("kelvora: program: warning: KELVORA_DEBUG names no category bogus") !=
                  std::string::npos,
              debug.has_value())
        << said;
    EXPECT_EQ(said.find("secret-plans"), std::string::npos) << said;
    if (!debug) {
      EXPECT_EQ(said.find(": debug: "), std::string::npos) << said;
    }
  }
}

// Nothing in front prints an empty array and says why on stderr; without a
// window manager (no _NET_ACTIVE_WINDOW on the root) it names that too.
TEST(SampleCommand, NothingInFrontSaysWhyItPrintedNoSample) {
  struct Case {
    bool window_manager;  // the root has _NET_ACTIVE_WINDOW, set to none
    bool names_no_window_manager;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    const auto server = testing::PrivateXServer::start();
    if (!server) GTEST_SKIP() << "no Xvfb could be started";
    testing::X11TestClient client(server->display());
    ASSERT_TRUE(client.connected());
    if (c.window_manager) client.set_active_window(None);
    const auto result =
        run_program({KELVORA_DEV_PROGRAM, "sample", "--seconds", "0.5"}, "",
                    {{"DISPLAY", server->display()}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, "[]\n");
    EXPECT_NE(result.standard_error.find("no app was in front at any tick"), std::string::npos)
        << result.standard_error;
    EXPECT_EQ(result.standard_error.find("No window manager on this display") != std::string::npos,
              c.names_no_window_manager)
        << result.standard_error;
  }
}

TEST(SampleCommand, WithoutADesktopIsAUsageError) {
  struct Case {
    std::optional<std::string> wayland;
    std::optional<std::string> display;
    const char* says;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {"", "", "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {std::nullopt, ":31998", ":31998"},
      {"/nonexistent/wayland-9", std::nullopt, "/nonexistent/wayland-9"},
  };
  for (const Case& c : cases) {
    const auto result = run_program({KELVORA_DEV_PROGRAM, "sample", "--seconds", "1"}, "",
                                    {{"WAYLAND_DISPLAY", c.wayland}, {"DISPLAY", c.display}});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.standard_error.find(c.says), std::string::npos) << result.standard_error;
    EXPECT_EQ(result.standard_output, "");
  }
}

TEST(SampleCommand, BadSecondsAreAUsageError) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"--seconds"},
                                               {"--seconds", "x"},
                                               {"--seconds", "-1"},
                                               {"--seconds", "nan"},
                                               {"--seconds", "1e9"},
                                               {"--secs", "1"},
                                               {"--seconds", "1", "more"}}) {
    std::vector<std::string> argv = {KELVORA_DEV_PROGRAM, "sample"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(run_program(argv, "").exit_code, 2);
  }
}

}  // namespace
}  // namespace kelvora
