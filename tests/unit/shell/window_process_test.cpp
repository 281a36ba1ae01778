#include "shell/window_process.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/complaint_limit.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::shell {
namespace {

bool run_until(const std::function<bool()>& done,
               std::chrono::seconds patience = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

bool process_gone(int pid) { return ::kill(pid, 0) != 0; }

struct Seen final : CoreHooks {
  std::vector<int> started, ended;
  void window_started(int pid, int input) override {
    EXPECT_EQ(input, -1);  // no pipe asked for
    started.push_back(pid);
  }
  void window_ended(int pid) override { ended.push_back(pid); }
};

// A stand-in for the window program: a shell script on the channel
// (descriptor 3), which it checks is named on its command line.
class FakeWindow : public ::testing::Test {
 protected:
  std::string script(const std::string& name, const std::string& body) {
    std::filesystem::path file =
        folder_.write(name, "#!/bin/sh\n[ \"$1\" = --channel=3 ] || exit 9\n" + body);
    ::chmod(file.c_str(), 0755);
    return file.string();
  }
  WindowProcess make(const std::string& program) {
    WindowProcess::Events events;
    events.action = [this](const std::string& action) { actions_.push_back(action); };
    events.close_requested = [this] { ++closes_; };
    events.ended = [this] { ++ended_by_itself_; };
    return WindowProcess(program, std::move(events), &seen_);
  }
  std::string received() const { return testing::read_file(folder_.path() / "received"); }

  testing::TempFolder folder_;
  Seen seen_;
  std::vector<std::string> actions_;
  int closes_ = 0;
  int ended_by_itself_ = 0;
};

TEST_F(FakeWindow, MessagesGoBothWaysAndHidingEndsTheProcess) {
  // Says what the page would, then writes down each line from the core
  // until the core closes the channel.
  std::string program = script("window",
                               "printf 'shown\\naction new-code\\nno such thing\\nclose\\n' >&3\n"
                               "while read -r line <&3; do echo \"$line\" >>'" +
                                   (folder_.path() / "received").string() + "'; done\n");
  WindowProcess window = make(program);
  ASSERT_TRUE(window.start("[1]").ok());
  ASSERT_TRUE(window.running());
  ASSERT_EQ(seen_.started.size(), 1u);
  window.present("");
  window.present("kwin-7");
  window.draw("[2]");
  window.minimise();
  const std::string expected = "draw [1]\npresent\npresent kwin-7\ndraw [2]\nminimise\n";
  ASSERT_TRUE(run_until([&] { return closes_ == 1 && received() == expected; })) << received();
  EXPECT_EQ(actions_, std::vector<std::string>{"new-code"});  // the bad line is dropped

  window.end();
  EXPECT_FALSE(window.running());
  EXPECT_EQ(seen_.ended, seen_.started);
  ASSERT_TRUE(run_until([&] { return process_gone(seen_.started[0]); }));
  EXPECT_EQ(ended_by_itself_, 0);  // hidden by the core, not gone by itself
  window.draw("[3]");              // nothing runs: nothing to send to
  EXPECT_FALSE(window.running());
}

TEST_F(FakeWindow, TheCoresOwnActivationTokenIsNotPassedOnToAWindow) {
  // The desktop gave the core's start a token; a window shown hours later
  // must not present itself with it (the desktop refuses a used token).
  g_setenv("XDG_ACTIVATION_TOKEN", "first-start", TRUE);
  g_setenv("DESKTOP_STARTUP_ID", "first-start_TIME1", TRUE);
  const std::string env_file = (folder_.path() / "received").string();
  WindowProcess window =
      make(script("window", "env >'" + env_file + ".tmp'; mv '" + env_file + ".tmp' '" + env_file +
                                "'\nwhile read -r line <&3; do :; done\n"));
  ASSERT_TRUE(window.start("").ok());
  ASSERT_TRUE(run_until([&] { return !received().empty(); }));
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  g_unsetenv("DESKTOP_STARTUP_ID");
  EXPECT_EQ(received().find("first-start"), std::string::npos) << received();
  EXPECT_NE(received().find("HOME="), std::string::npos) << "the rest of the environment is there";
  window.end();
}

TEST_F(FakeWindow, AProcessThatGoesAwayIsSeenAndTheNextStartMakesANewOne) {
  for (const char* body : {"exit 0\n", "exec 3>&-\nexec sleep 30\n", "kill -KILL $$\n"}) {
    SCOPED_TRACE(body);
    WindowProcess window = make(script("window", body));
    ASSERT_TRUE(window.start("").ok());
    ASSERT_TRUE(run_until([&] { return !window.running(); }));
    EXPECT_EQ(ended_by_itself_, 1);
    ASSERT_TRUE(window.start("").ok());
    EXPECT_TRUE(window.running());
    EXPECT_NE(seen_.started.back(), seen_.started.front());
    ASSERT_TRUE(run_until([&] { return ended_by_itself_ == 2; }));
    for (int pid : seen_.started) kill(pid, SIGKILL);
    seen_ = Seen{};
    ended_by_itself_ = 0;
  }
}

TEST_F(FakeWindow, OneThatStaysAfterItsChannelClosedIsKilled) {
  // Never reads its channel, and ignores the polite signals.
  WindowProcess window =
      make(script("window", "trap '' TERM INT HUP\nwhile :; do sleep 1; done\n"));
  ASSERT_TRUE(window.start("").ok());
  int pid = seen_.started.at(0);
  window.end();
  ASSERT_TRUE(run_until([&] { return process_gone(pid); },
                        common::WINDOW_END_GRACE + std::chrono::seconds(20)));
}

// A window process that writes bad lines without pause: the main loop
// keeps its turns (a timer fires on time), standard error gets a few lines,
// and hiding still ends the process.
TEST_F(FakeWindow, AFloodingProcessStarvesNeitherTheLoopNorStandardError) {
  WindowProcess window = make(script("window", "exec yes 'shown x' >&3\n"));
  int timer_runs = 0;
  const unsigned timer = g_timeout_add(
      50,
      [](gpointer runs) -> gboolean {
        ++*static_cast<int*>(runs);
        return G_SOURCE_CONTINUE;
      },
      &timer_runs);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(window.start("").ok());
  const auto flooded_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  run_until([&] { return std::chrono::steady_clock::now() > flooded_until; });
  const std::string complaints = ::testing::internal::GetCapturedStderr();
  g_source_remove(timer);
  // A starved loop runs the timer once or never; a loaded machine (or a
  // sanitizer build) may miss many of its 40 turns without any starving.
  EXPECT_GE(timer_runs, 5) << "of 40 in two seconds";
  const auto lines = std::count(complaints.begin(), complaints.end(), '\n');
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, static_cast<long>(ComplaintLimit::PER_WINDOW)) << complaints.substr(0, 400);
  EXPECT_TRUE(window.running());
  const int pid = seen_.started.at(0);
  window.end();
  EXPECT_TRUE(run_until([&] { return process_gone(pid); }));
}

TEST_F(FakeWindow, AProgramThatCannotRunIsAnErrorThatNamesIt) {
  std::filesystem::path file = folder_.write("not-executable", "#!/bin/sh\n");
  for (const std::string& program : {file.string(), (folder_.path() / "missing").string()}) {
    WindowProcess window = make(program);
    common::Result<void> started = window.start("[1]");
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().message.find(program), std::string::npos) << started.error().message;
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(seen_.started.empty());
  }
}

}  // namespace
}  // namespace kelvora::shell
