// The Wayland connection against peers at a socket of the test's own that
// are not compositors: one that never answers must not hold the caller.
#include "tracker/linux/wayland/wayland_connection.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace kelvora::tracker::linux_desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listening socket in a folder of its own, removed with it.
class SilentPeer {
 public:
  SilentPeer() {
    char folder[] = "/tmp/kelvora-wayland-XXXXXX";
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/wayland-test";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 4), 0);
  }
  ~SilentPeer() {
    if (accepter_.joinable()) accepter_.join();
    if (accepted_ >= 0) close(accepted_);
    close(listener_);
    std::filesystem::remove_all(folder_);
  }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  // Takes the next connection and says nothing on it; with `hang_up`, ends it.
  void accept_next(bool hang_up) {
    accepter_ = std::thread([this, hang_up] {
      accepted_ = accept(listener_, nullptr, nullptr);
      if (hang_up && accepted_ >= 0) {
        close(accepted_);
        accepted_ = -1;
      }
    });
  }

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  int listener_ = -1;
  int accepted_ = -1;
  std::thread accepter_;
};

TEST(WaylandConnection, APeerThatNeverAnswersIsGivenUpAfterTheLimit) {
  for (const bool accepted : {false, true}) {
    SilentPeer peer;
    if (accepted) peer.accept_next(false);
    const auto start = Clock::now();
    EXPECT_EQ(WaylandConnection::open(peer.path(), 300ms), nullptr) << accepted;
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 300ms) << accepted;
    EXPECT_LT(waited, 30s) << accepted;
  }
}

TEST(WaylandConnection, APeerThatHangsUpIsNoCompositorAndIsNotWaitedFor) {
  SilentPeer peer;
  peer.accept_next(true);
  const auto start = Clock::now();
  EXPECT_EQ(WaylandConnection::open(peer.path(), 60s), nullptr);
  EXPECT_LT(Clock::now() - start, 30s);
}

TEST(WaylandConnection, NoSocketOrNoNameIsNoCompositor) {
  EXPECT_EQ(WaylandConnection::open("", 60s), nullptr);
  EXPECT_EQ(WaylandConnection::open("/nonexistent/wayland-9", 60s), nullptr);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
