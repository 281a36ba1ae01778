// The idle time followed by an alarm on the server's IDLETIME counter,
// against a private Xvfb: while the idle time is long the looks ask the
// server nothing and still agree with it; xdotool moves the pointer, the
// alarm goes off, and the look after it asks again and finds the input.
#include "tracker/linux/x11/x11_idle_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/private_x_server.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using namespace std::chrono_literals;
using kelvora::testing::PrivateXServer;

constexpr auto ALARM_FROM = 300ms;

struct X11IdleWatchTest : ::testing::Test {
  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<X11Connection> x;

  void SetUp() override {
    server = PrivateXServer::start();
    if (!server) GTEST_SKIP() << "no Xvfb could be started";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    x = X11Connection::open(server->display());
    ASSERT_TRUE(x);
    if (!x->has_idle_alarm()) GTEST_SKIP() << "the server has no IDLETIME counter";
  }

  // Real input, as another client makes it.
  void move_pointer(int to) const {
    const std::string command = "DISPLAY='" + server->display() + "' xdotool mousemove " +
                                std::to_string(to) + " " + std::to_string(to);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Looks every 20 ms until `done` holds of the idle time (5 s at most);
  // the last idle time seen.
  template <typename Done>
  double look_until(X11IdleWatch& watch, Done done) {
    double idle = -1;
    for (int i = 0; i < 250; ++i) {
      idle = watch.idle_seconds(*x).value_or(-1);
      if (done(idle)) break;
      std::this_thread::sleep_for(20ms);
    }
    return idle;
  }
};

TEST_F(X11IdleWatchTest, TheAlarmStandsInForTheQuestionUntilTheNextInput) {
  X11IdleWatch watch(ALARM_FROM);
  for (int round = 1; round <= 2; ++round) {  // the second round: the same alarm armed again
    SCOPED_TRACE(round);
    const double long_idle = look_until(watch, [](double idle) { return idle >= 0.3; });
    ASSERT_GE(long_idle, 0.3) << "the idle time never grew";

    const uint64_t armed_at = x->round_trips();
    std::this_thread::sleep_for(300ms);
    const double later = watch.idle_seconds(*x).value_or(-1);
    EXPECT_EQ(x->round_trips(), armed_at) << "a look asked the server while the alarm waits";
    EXPECT_GE(later, long_idle + 0.25);
    const std::optional<double> server_says = x->idle_seconds();
    ASSERT_TRUE(server_says);
    EXPECT_NEAR(later, *server_says, 0.1) << "the idle time counted on does not agree";

    move_pointer(10 * round);
    const double after_input = look_until(watch, [](double idle) { return idle < 0.3; });
    EXPECT_GE(after_input, 0.0);
    EXPECT_LT(after_input, 0.3) << "the alarm never told of the input";
    EXPECT_GT(x->round_trips(), armed_at + 1) << "the look after the input asked again";
  }
}

// Under the alarm's threshold every look asks, so an input shows at the
// very next look.
TEST_F(X11IdleWatchTest, AShortIdleTimeIsAskedForEveryLook) {
  X11IdleWatch watch(std::chrono::hours(1));
  for (int i = 0; i < 3; ++i) {
    const uint64_t before = x->round_trips();
    ASSERT_TRUE(watch.idle_seconds(*x));
    EXPECT_EQ(x->round_trips(), before + 1);
  }
  std::this_thread::sleep_for(200ms);
  move_pointer(20);
  const uint64_t before = x->round_trips();
  int looks = 0;
  const double after_input = look_until(watch, [&](double idle) {
    ++looks;
    return idle < 0.15;
  });
  EXPECT_LT(after_input, 0.15);
  EXPECT_EQ(x->round_trips(), before + static_cast<uint64_t>(looks));
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
