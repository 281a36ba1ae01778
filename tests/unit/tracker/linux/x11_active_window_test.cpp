// The active window's identity kept between looks, against a private Xvfb:
// every change a cache could miss (another window, new texts on the same
// window, its end, the window manager's property gone) shows at the next
// look, and a look that finds nothing changed does not wait for the server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/private_x_server.hpp"
#include "support/x11_test_client.hpp"
#include "tracker/linux/x11/x11_display.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using kelvora::testing::PrivateXServer;
using kelvora::testing::X11TestClient;

struct X11ActiveWindowTest : ::testing::Test {
  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<X11TestClient> client;
  std::unique_ptr<X11Display> display;

  void SetUp() override {
    server = PrivateXServer::start();
    if (!server) GTEST_SKIP() << "no Xvfb could be started";
    client = std::make_unique<X11TestClient>(server->display());
    ASSERT_TRUE(client->connected());
    display = std::make_unique<X11Display>(server->display());
  }

  Window app_window(std::string_view instance, std::string_view wm_class) {
    const Window window = client->make_window();
    client->set_wm_class(window, instance, wm_class);
    return window;
  }

  // The identity one look finds, and how often that look waited for the server.
  struct Look {
    std::optional<WindowIdentity> identity;
    uint64_t round_trips = 0;
  };
  Look look() {
    const uint64_t before = round_trips();
    Look result{display->active_window_identity(), 0};
    result.round_trips = round_trips() - before;
    return result;
  }
  uint64_t round_trips() {
    X11Connection* x = display->connection();
    return x ? x->round_trips() : 0;
  }
};

std::optional<std::string> wm_class_of(const std::optional<WindowIdentity>& identity) {
  return identity ? identity->wm_class : std::nullopt;
}

TEST_F(X11ActiveWindowTest, UnchangedWindowCostsNoRoundTrip) {
  const Window window = app_window("xterm", "XTerm");
  client->set_active_window(window);
  const Look first = look();
  EXPECT_EQ(wm_class_of(first.identity), "XTerm");
  EXPECT_EQ(first.round_trips, 2u);  // the active window, then its three properties
  for (int i = 0; i < 3; ++i) {
    const Look again = look();
    EXPECT_EQ(wm_class_of(again.identity), "XTerm");
    EXPECT_EQ(again.round_trips, 0u);
  }
  // Texts the identity is not made of change nothing and cost nothing.
  client->set_net_wm_name(window, "a new title");
  XMoveWindow(client->display(), window, 5, 5);
  XMapWindow(client->display(), window);
  XSync(client->display(), False);
  const Look after_noise = look();
  EXPECT_EQ(wm_class_of(after_noise.identity), "XTerm");
  EXPECT_EQ(after_noise.round_trips, 0u);
  // The idle time is the one question every tick asks.
  const uint64_t before_idle = round_trips();
  EXPECT_TRUE(display->connection()->idle_seconds());
  EXPECT_EQ(round_trips() - before_idle, 1u);
}

TEST_F(X11ActiveWindowTest, AnotherActiveWindowIsReadAtTheNextLook) {
  const Window first = app_window("xterm", "XTerm");
  const Window second = app_window("notes", "Notes");
  client->set_active_window(first);
  EXPECT_EQ(wm_class_of(look().identity), "XTerm");
  client->set_active_window(second);
  const Look switched = look();
  EXPECT_EQ(wm_class_of(switched.identity), "Notes");
  EXPECT_EQ(switched.round_trips, 2u);
  // The window manager writing the same window again: its id read, its texts kept.
  client->set_active_window(second);
  const Look rewritten = look();
  EXPECT_EQ(wm_class_of(rewritten.identity), "Notes");
  EXPECT_EQ(rewritten.round_trips, 1u);
  // Changes of the window left behind change nothing and cost nothing.
  client->set_wm_class(first, "other", "Other");
  const Look back = look();
  EXPECT_EQ(wm_class_of(back.identity), "Notes");
  EXPECT_EQ(back.round_trips, 0u);
  client->set_active_window(first);
  EXPECT_EQ(wm_class_of(look().identity), "Other");
}

TEST_F(X11ActiveWindowTest, NewTextsOfTheSameWindowAreReadAgain) {
  struct Case {
    const char* what;
    std::function<void(X11TestClient&, Window)> change;
    std::function<bool(const WindowIdentity&)> seen;
  };
  const Case cases[] = {
      {"WM_CLASS", [](X11TestClient& c, Window w) { c.set_wm_class(w, "code", "Code"); },
       [](const WindowIdentity& i) { return i.wm_class == "Code" && i.wm_instance == "code"; }},
      {"_GTK_APPLICATION_ID",
       [](X11TestClient& c, Window w) { c.set_gtk_application_id(w, "org.example.Notes"); },
       [](const WindowIdentity& i) { return i.gtk_application_id == "org.example.Notes"; }},
      {"_NET_WM_PID", [](X11TestClient& c, Window w) { c.set_net_wm_pid(w, 4321); },
       [](const WindowIdentity& i) { return i.pid == 4321; }},
      {"_NET_WM_PID removed", [](X11TestClient& c, Window w) { c.set_net_wm_pid(w, 0); },
       [](const WindowIdentity& i) { return !i.pid; }},
  };
  const Window window = app_window("xterm", "XTerm");
  client->set_net_wm_pid(window, 77);
  client->set_active_window(window);
  ASSERT_TRUE(look().identity);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*client, window);
    const Look changed = look();
    ASSERT_TRUE(changed.identity);
    EXPECT_TRUE(c.seen(*changed.identity));
    EXPECT_EQ(changed.round_trips, 1u);
  }
}

TEST_F(X11ActiveWindowTest, EndedWindowIsNothingUntilTheNextOne) {
  const Window window = app_window("xterm", "XTerm");
  client->set_active_window(window);
  ASSERT_TRUE(look().identity);
  client->destroy(window);  // _NET_ACTIVE_WINDOW still names it
  const Look gone = look();
  EXPECT_FALSE(gone.identity);
  EXPECT_EQ(gone.round_trips, 0u);  // the server told of the end
  EXPECT_FALSE(look().identity);
  const Window next = app_window("notes", "Notes");
  client->set_active_window(next);
  EXPECT_EQ(wm_class_of(look().identity), "Notes");
}

// The server hands a new client the numbers of one that ended: a browser
// restarted in front has the window id its last run had.
TEST_F(X11ActiveWindowTest, AWindowIdOfAnEndedWindowTakenAgainIsReadAgain) {
  auto first = std::make_unique<X11TestClient>(server->display());
  const Window window = first->make_window();
  first->set_wm_class(window, "chromium", "Chromium");
  first->set_active_window(window);
  ASSERT_EQ(wm_class_of(look().identity), "Chromium");
  first.reset();  // the client ends, and its window with it
  // The server tells of the end once it has dealt with the closed connection.
  for (int i = 0; i < 100 && look().identity; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(look().identity);
  auto second = std::make_unique<X11TestClient>(server->display());
  const Window again = second->make_window();
  if (again != window) GTEST_SKIP() << "this server gave the new client other numbers";
  second->set_wm_class(again, "chromium", "Chromium-restarted");
  second->set_active_window(again);
  EXPECT_EQ(wm_class_of(look().identity), "Chromium-restarted");
}

TEST_F(X11ActiveWindowTest, WindowThatIsGoneBeforeItIsReadIsNothingAndHarmless) {
  // The error for following and reading a window that does not exist comes
  // back on the sampler's connection, which goes on working.
  client->set_active_window(0x7fff0001);
  const Look missing = look();
  EXPECT_FALSE(missing.identity);
  EXPECT_EQ(look().round_trips, 0u);  // not asked again until the active window changes
  const Window window = app_window("xterm", "XTerm");
  client->destroy(window);
  client->set_active_window(window);
  EXPECT_FALSE(look().identity);
  EXPECT_FALSE(display->connection()->broken());
  client->set_active_window(app_window("after", "After"));
  EXPECT_EQ(wm_class_of(look().identity), "After");
}

TEST_F(X11ActiveWindowTest, LostServerForgetsTheWindow) {
  {
    // A window that outlives its client; the server then crashes, so that no
    // end of it is ever reported.
    X11TestClient owner(server->display());
    XSetCloseDownMode(owner.display(), RetainPermanent);
    const Window window = owner.make_window();
    owner.set_wm_class(window, "xterm", "XTerm");
    owner.set_active_window(window);
  }
  ASSERT_EQ(wm_class_of(look().identity), "XTerm");
  client.reset();
  server->stop(SIGKILL);
  EXPECT_FALSE(look().identity);
  EXPECT_FALSE(look().identity);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
