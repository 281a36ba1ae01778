// kelvora-devbackend: the loopback stand-in for the hosted backend.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.hpp"
#include "server.hpp"
#include "settings.hpp"

namespace {

// Blocks the stop signals in every thread; one watcher thread waits for them.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);  // sent by main itself to end the watcher
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvora::devbackend;
  const ParsedArgs parsed = parse_args(std::vector<std::string>(argv + 1, argv + argc));
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "kelvora-devbackend: %s\n%s", error->message.c_str(), USAGE);
    return 2;
  }
  const Settings& settings = std::get<Settings>(parsed);

  signal(SIGPIPE, SIG_IGN);
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  kelvora::common::SystemClock clock;
  try {
    DevBackend backend(settings, clock);
    if (!backend.bind()) {
      std::fprintf(stderr, "kelvora-devbackend: cannot listen on 127.0.0.1:%d\n", settings.port);
      return 1;
    }
    std::atomic<bool> done{false};
    std::thread watcher([&backend, &done, signals] {
      int received = 0;
      sigwait(&signals, &received);
      // A signal may come before the server has begun to listen: ask again
      // until it has ended.
      while (!done) {
        backend.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    std::printf("kelvora-devbackend listening on %s (phone page: %s/phone)\n",
                backend.base_url().c_str(), backend.base_url().c_str());
    std::fflush(stdout);
    const bool served = backend.run();
    done = true;
    pthread_kill(watcher.native_handle(), SIGUSR1);  // wakes a watcher still waiting
    watcher.join();
    return served ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvora-devbackend: %s\n", e.what());
    return 1;
  }
}
