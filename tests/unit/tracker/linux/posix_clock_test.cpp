// The real clocks and the pause that a signal can cut short.
#include "tracker/linux/posix_clock.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <thread>

namespace kelvora::tracker::linux_desktop {
namespace {

using namespace std::chrono_literals;

void ignore_signal(int) {}

TEST(PosixClock, WallClockIsEpochTime) {
  const WallTime now = posix_wall_now();
  EXPECT_GT(now.seconds, 1'600'000'000);
  EXPECT_GE(now.nanoseconds, 0);
  EXPECT_LT(now.nanoseconds, 1'000'000'000);
}

TEST(PosixClock, MonotonicNeverGoesBack) {
  MonotonicTime last = posix_monotonic_now();
  for (int i = 0; i < 1000; ++i) {
    const MonotonicTime now = posix_monotonic_now();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(PosixClock, SignalCutsTheSleepShortAndReportsTheRest) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: the sleep is interrupted
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  const pthread_t sleeper = pthread_self();
  std::thread signaller([sleeper] {
    std::this_thread::sleep_for(50ms);
    pthread_kill(sleeper, SIGUSR1);
  });
  const MonotonicTime start = posix_monotonic_now();
  const std::chrono::nanoseconds left = posix_sleep_for(30s);
  const auto slept = posix_monotonic_now() - start;
  signaller.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_LT(slept, 10s);
  EXPECT_GT(left, 15s);
  EXPECT_LE(left + slept, 30s + 100ms);
}

TEST(PosixClock, NothingToSleep) {
  EXPECT_EQ(posix_sleep_for(0ns), 0ns);
  EXPECT_EQ(posix_sleep_for(-5s), 0ns);
  EXPECT_EQ(posix_sleep_for(1ms), 0ns);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
