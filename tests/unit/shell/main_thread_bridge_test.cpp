// The engine thread's way to the main thread: calls answered there while
// the bridge is open, and a shutdown from the main thread that stops and
// joins the real engine thread while its host call waits for that thread.
#include "shell/main_thread_bridge.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "session/engine_thread.hpp"
#include "support/devbackend_process.hpp"
#include "support/engine_parts.hpp"

namespace kelvora::shell {
namespace {

using kelvora::testing::eventually;
using namespace std::chrono_literals;

// The test's thread owns the default main context, as the main thread
// does in the program; it runs the loop only when a test says so.
class MainThreadBridgeTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    main_thread = std::this_thread::get_id();
  }
  void TearDown() override {
    run_main_loop_once();
    g_main_context_release(g_main_context_default());
  }

  // Runs what is queued for the main thread now.
  static void run_main_loop_once() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  static bool main_loop_has_work() { return g_main_context_pending(nullptr); }

  std::shared_ptr<MainThreadBridge> make_bridge(
      MainThreadBridge::RunsAnywhere runs_anywhere = nullptr) {
    return std::make_shared<MainThreadBridge>(
        [this](std::string_view name, const Json&) {
          std::lock_guard lock(mutex);
          dispatched.push_back(std::string(name));
          dispatched_on_main = dispatched_on_main && std::this_thread::get_id() == main_thread;
          if (name == "throwing") throw std::runtime_error("a command failed");
          return common::HostReply{Json(std::string(name) + " done"), std::nullopt};
        },
        std::move(runs_anywhere));
  }
  std::vector<std::string> dispatched_calls() {
    std::lock_guard lock(mutex);
    return dispatched;
  }

  std::thread::id main_thread;
  std::mutex mutex;
  std::vector<std::string> dispatched;
  bool dispatched_on_main = true;
};

TEST_F(MainThreadBridgeTest, OpenCallsRunOnTheMainThreadClosedOnesAnswerAnErrorUndispatched) {
  auto bridge = make_bridge();
  // From the main thread: run at once.
  EXPECT_EQ(bridge->callHost("device_info", Json::object()).value, "device_info done");

  // From another thread: waits until the main loop runs the call.
  common::HostReply from_thread;
  std::thread caller([&] { from_thread = bridge->callHost("is_enabled", Json::object()); });
  ASSERT_TRUE(eventually(main_loop_has_work, 20s));
  run_main_loop_once();
  caller.join();
  EXPECT_TRUE(from_thread.ok());
  EXPECT_EQ(from_thread.value, "is_enabled done");

  bool posted_ran = false;
  bridge->post([&] { posted_ran = true; });
  EXPECT_TRUE(posted_ran) << "posted from the main thread: run at once";

  bridge->close();
  bool posted_after_close = false;
  std::thread late_poster([&] { bridge->post([&] { posted_after_close = true; }); });
  late_poster.join();
  common::HostReply after_close;
  std::thread late_caller([&] { after_close = bridge->callHost("drain_samples", Json::object()); });
  late_caller.join();  // answered without the main loop
  run_main_loop_once();
  EXPECT_FALSE(posted_after_close);
  for (const auto& reply : {after_close, bridge->callHost("enable", Json::object())}) {
    EXPECT_EQ(reply.error.value_or(""), MainThreadBridge::CLOSED_ERROR);
    EXPECT_TRUE(reply.value.is_null());
  }
  EXPECT_EQ(dispatched_calls(), (std::vector<std::string>{"device_info", "is_enabled"}));
  EXPECT_TRUE(dispatched_on_main);
}

// The commands that may run on any thread (the per-tick drain) answer on
// the calling thread while the main loop does not run; the others still wait
// for it, and after closing every call answers the closed error.
TEST_F(MainThreadBridgeTest, CommandsThatRunAnywhereAnswerOnTheCallingThreadWithoutTheMainLoop) {
  auto bridge = make_bridge(
      [](std::string_view name) { return name == "drain_samples" || name == "throwing"; });
  std::vector<common::HostReply> inline_replies;
  std::thread::id ran_on;
  std::thread caller([&] {
    inline_replies.push_back(bridge->callHost("drain_samples", Json::object()));
    inline_replies.push_back(bridge->callHost("throwing", Json::object()));
    ran_on = std::this_thread::get_id();
  });
  caller.join();  // answered without the main loop
  EXPECT_FALSE(main_loop_has_work());
  ASSERT_EQ(inline_replies.size(), 2u);
  EXPECT_EQ(inline_replies[0].value, "drain_samples done");
  EXPECT_EQ(inline_replies[1].error.value_or(""), "internal error");
  EXPECT_FALSE(dispatched_on_main);
  EXPECT_NE(ran_on, main_thread);

  common::HostReply queued;
  std::thread waiting([&] { queued = bridge->callHost("is_enabled", Json::object()); });
  ASSERT_TRUE(eventually(main_loop_has_work, 20s)) << "a main-thread command still goes there";
  run_main_loop_once();
  waiting.join();
  EXPECT_EQ(queued.value, "is_enabled done");

  bridge->close();
  common::HostReply after_close;
  std::thread late([&] { after_close = bridge->callHost("drain_samples", Json::object()); });
  late.join();
  EXPECT_EQ(after_close.error.value_or(""), MainThreadBridge::CLOSED_ERROR);
  EXPECT_EQ(dispatched_calls(),
            (std::vector<std::string>{"drain_samples", "throwing", "is_enabled"}));
}

// The shell's shutdown: the engine thread, destroyed on the main thread while
// its first host call waits for that thread, is stopped and joined; the call
// ends with an error and is never run, and nothing it drew afterwards reaches
// the window.
TEST_F(MainThreadBridgeTest, StoppingTheEngineThreadWhileItsHostCallWaitsForTheMainThreadJoinsIt) {
  auto backend = kelvora::testing::DevbackendProcess::start();
  ASSERT_TRUE(backend) << kelvora::testing::DevbackendProcess::last_error();
  auto bridge = make_bridge();
  std::atomic<int> drawn_on_main{0};
  std::atomic<int> drawn{0};
  auto engine = session::start_engine_thread(
      bridge,
      [&, bridge](const std::string&) {
        ++drawn;
        bridge->post([&] { ++drawn_on_main; });
      },
      kelvora::testing::loopback_engine_parts(backend->base_url()));
  // The engine's start-up asks the host first: that call now waits for this thread.
  ASSERT_TRUE(eventually(main_loop_has_work, 20s));

  // Without the stop-wake-join order the join below never returns: end the
  // test with a clear failure instead of hanging until the test's time limit.
  std::mutex watch_mutex;
  std::condition_variable watch_done;
  bool joined = false;
  std::thread watchdog([&] {
    std::unique_lock lock(watch_mutex);
    if (!watch_done.wait_for(lock, 30s, [&] { return joined; })) {
      std::fputs("the engine thread was not joined within 30 s: its host call held it\n", stderr);
      ::kill(backend->pid(), SIGKILL);  // no destructor runs after _Exit
      std::_Exit(1);
    }
  });
  engine.reset();
  {
    std::lock_guard lock(watch_mutex);
    joined = true;
  }
  watch_done.notify_all();
  watchdog.join();

  run_main_loop_once();  // the call queued before the stop finds the bridge closed
  EXPECT_TRUE(dispatched_calls().empty());
  EXPECT_EQ(drawn_on_main, 0) << drawn << " drawings reached the main thread after the stop";
}

}  // namespace
}  // namespace kelvora::shell
