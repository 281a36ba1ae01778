// The X11 sources against a private Xvfb, with real client windows whose
// properties the test sets itself; the test also plays the window manager
// by setting the root's _NET_ACTIVE_WINDOW.
#include <gtest/gtest.h>

#include <thread>

#include "common/json.hpp"
#include "support/private_x_server.hpp"
#include "support/temp_folder.hpp"
#include "support/x11_test_client.hpp"
#include "tracker/linux/desktop_sources.hpp"
#include "tracker/tracking_commands.hpp"

#ifdef KELVORA_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace kelvora::tracker::linux_desktop {
namespace {

using namespace std::chrono_literals;
using kelvora::testing::PrivateXServer;
using kelvora::testing::TempFolder;
using kelvora::testing::X11TestClient;

struct X11SourcesTest : ::testing::Test {
  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<X11TestClient> client;
  TempFolder data_home;
  SamplerSources sources;

  void SetUp() override {
    server = PrivateXServer::start();
    if (!server) GTEST_SKIP() << "no Xvfb could be started";
    client = std::make_unique<X11TestClient>(server->display());
    ASSERT_TRUE(client->connected());
    data_home.write("applications/org.example.Notes.desktop",
                    "[Desktop Entry]\nType=Application\nName=Notes\nName[fr]=Bloc-notes\n");
    sources = make_desktop_sources_for(settings());
  }

  DesktopSettings settings() const {
    return {.x11_display = server->display(),
            .application_dirs = {data_home.path() / "applications"},
            .messages_locale = "fr_FR.UTF-8"};
  }

  Window front_window(std::string_view instance, std::string_view wm_class) {
    const Window window = client->make_window();
    client->set_wm_class(window, instance, wm_class);
    client->set_active_window(window);
    return window;
  }
};

TEST_F(X11SourcesTest, NoActiveWindowMeansNothingInFront) {
  // Without _NET_ACTIVE_WINDOW no window manager runs: the source says so,
  // and stops saying it once one sets the property (0 while nothing is active).
  const auto names_no_window_manager = [this] {
    const auto missing = sources.front_window->missing();
    return missing && missing->find("No window manager") != std::string::npos;
  };
  EXPECT_FALSE(sources.front_window->frontmost_app());  // never set
  EXPECT_TRUE(names_no_window_manager());
  client->set_active_window(0);
  EXPECT_FALSE(sources.front_window->frontmost_app());
  EXPECT_FALSE(sources.front_window->missing());
  client->set_active_window_text("not a window");
  EXPECT_FALSE(sources.front_window->frontmost_app());
  front_window("xterm", "XTerm");
  EXPECT_TRUE(sources.front_window->frontmost_app());
  EXPECT_FALSE(sources.front_window->missing());
  client->clear_active_window();
  EXPECT_FALSE(sources.front_window->frontmost_app());
  EXPECT_TRUE(names_no_window_manager());
}

TEST_F(X11SourcesTest, IdentifierAndNameFromTheWindow) {
  const Window plain = front_window("xterm", "XTerm");
  auto app = sources.front_window->frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->identifier, "XTerm");
  EXPECT_EQ(app->name, "XTerm");

  // A GTK application id with a desktop file in $XDG_DATA_HOME: its localised name.
  client->set_gtk_application_id(plain, "org.example.Notes");
  client->set_net_wm_name(plain, "Shopping list - Notes");  // the window title plays no part
  app = sources.front_window->frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->identifier, "org.example.Notes");
  EXPECT_EQ(app->name, "Bloc-notes");

  // An application the classification knows by its macOS identifier.
  front_window("google-chrome", "Google-chrome");
  app = sources.front_window->frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->identifier, "com.google.Chrome");
  EXPECT_EQ(app->name, "Google-chrome");
}

TEST_F(X11SourcesTest, ProcessIdFromTheWindow) {
  const Window window = front_window("xterm", "XTerm");
  EXPECT_FALSE(sources.front_window->frontmost_app()->pid);
  client->set_net_wm_pid(window, 4321);
  EXPECT_EQ(sources.front_window->frontmost_app()->pid, 4321);
  client->set_net_wm_pid(window, 0);  // no process
  EXPECT_FALSE(sources.front_window->frontmost_app()->pid);
}

TEST_F(X11SourcesTest, InvalidUtf8BecomesReplacementCharacters) {
  front_window("bad\xff", "Caf\xe9");  // a Latin-1 "é" is no UTF-8
  const auto app = sources.front_window->frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->identifier, "Caf\uFFFD");
  EXPECT_EQ(app->name, "Caf\uFFFD");
}

TEST_F(X11SourcesTest, WindowWithoutPropertiesIsStillInFront) {
  client->set_active_window(client->make_window());
  const auto app = sources.front_window->frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_FALSE(app->identifier);
  EXPECT_FALSE(app->name);
}

TEST_F(X11SourcesTest, VanishedWindowMeansNothingInFrontAndNoCrash) {
  const Window window = front_window("xterm", "XTerm");
  ASSERT_TRUE(sources.front_window->frontmost_app());
  client->destroy(window);  // _NET_ACTIVE_WINDOW still names it
  EXPECT_FALSE(sources.front_window->frontmost_app());
  EXPECT_FALSE(sources.front_window->frontmost_app());
  client->set_active_window(0x7fff0001);  // an id that never existed
  EXPECT_FALSE(sources.front_window->frontmost_app());
  front_window("after", "After");  // the connection still works
  const auto app = sources.front_window->frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->identifier, "After");
}

TEST_F(X11SourcesTest, IdleTimeGrowsAndInputResetsIt) {
  const double first = sources.idle->idle_seconds();
  EXPECT_GE(first, 0.0);
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(sources.idle->idle_seconds(), first + 0.25);
#ifdef KELVORA_HAVE_XTEST
  XTestFakeMotionEvent(client->display(), 0, 10, 10, CurrentTime);
  XTestFakeMotionEvent(client->display(), 0, 20, 20, CurrentTime);
  XSync(client->display(), False);
  EXPECT_LT(sources.idle->idle_seconds(), 0.25);
#else
  GTEST_SKIP() << "libXtst not available: input reset not checked";
#endif
}

TEST_F(X11SourcesTest, LostServerMeansNothingInFrontAndNoIdle) {
  front_window("xterm", "XTerm");
  ASSERT_TRUE(sources.front_window->frontmost_app());
  client.reset();
  server->stop();
  EXPECT_FALSE(sources.front_window->frontmost_app());
  EXPECT_EQ(sources.idle->idle_seconds(), 0.0);
  EXPECT_FALSE(sources.front_window->frontmost_app());  // no reconnect storm, no crash
}

TEST_F(X11SourcesTest, NoDisplayAtAll) {
  DesktopSettings nowhere = settings();
  nowhere.x11_display = ":31999";
  const auto offline = make_desktop_sources_for(nowhere);
  EXPECT_FALSE(offline.front_window->frontmost_app());
  EXPECT_EQ(offline.idle->idle_seconds(), 0.0);
  EXPECT_EQ(check_desktop(nowhere).error().message, "cannot open the X display \":31999\"");
  nowhere.x11_display = "";
  EXPECT_FALSE(check_desktop(nowhere));
  EXPECT_TRUE(check_desktop(settings()));
}

TEST_F(X11SourcesTest, FactoryPicksX11WhereNoWaylandCompositorAnswers) {
  DesktopSettings s = settings();
  s.wayland_display = (data_home.path() / "wayland-9").string();  // nobody listens
  DesktopChoice choice;
  const SamplerSources picked = make_desktop_sources_for(s, &choice);
  EXPECT_EQ(choice.front_window, "x11");
  EXPECT_EQ(choice.idle, "x11");
  front_window("xterm", "XTerm");
  EXPECT_TRUE(picked.front_window->frontmost_app());

  EXPECT_FALSE(picked.front_window->missing());
  // The choices where no desktop answers: desktop_sources_test.cpp.
}

TEST_F(X11SourcesTest, SamplerTakesSamplesOfTheFrontWindow) {
  [[maybe_unused]] const SourcesFactory shell_factory =
      make_desktop_sources;  // what the shell passes
  const Window window = front_window("notes", "Notes");
  client->set_gtk_application_id(window, "org.example.Notes");
  Tracker tracker;
  const DesktopSettings s = settings();
  ASSERT_EQ(start_tracking(tracker, [s] { return make_desktop_sources_for(s); }),
            StartOutcome::started);
  // The first tick comes at once; wait for it without waiting out a pause.
  for (int i = 0; i < 5000 && tracker.buffer->size() == 0; ++i) std::this_thread::sleep_for(1ms);
  const Json drained = Json::parse(drain_samples(tracker));
  stop_tracking(tracker);
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0]["appId"], "org.example.Notes");
  EXPECT_EQ(drained[0]["appName"], "Bloc-notes");
  EXPECT_TRUE(drained[0]["domain"].is_null());
  EXPECT_TRUE(drained[0]["idleSec"].is_number_float());
  EXPECT_GT(drained[0]["ts"].get<uint64_t>(), 1'600'000'000'000u);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
