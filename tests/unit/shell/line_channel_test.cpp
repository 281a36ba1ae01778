#include "shell/line_channel.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvora::shell {
namespace {

constexpr std::size_t LIMIT = 1000;

// Runs the default main loop until `done` holds (or a generous time is up).
bool run_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// A channel on one end of a socket pair; the test holds the other end raw.
struct Pair {
  std::vector<std::string> lines;
  int overlong = 0;
  int closed = 0;
  int peer = -1;
  std::unique_ptr<LineChannel> channel;

  Pair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    peer = ends[1];
    LineChannel::Handlers handlers;
    handlers.line = [this](std::string_view line) { lines.emplace_back(line); };
    handlers.overlong = [this] { ++overlong; };
    handlers.closed = [this] { ++closed; };
    channel = std::make_unique<LineChannel>(ends[0], std::move(handlers), LIMIT);
  }
  ~Pair() {
    channel.reset();
    if (peer >= 0) ::close(peer);
  }

  void peer_writes(std::string_view bytes) const {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the channel wrote, once it has nothing left to write.
  std::string peer_reads_all() const {
    std::string got;
    char buffer[65536];
    while (channel->queued_bytes() > 0 || got.empty()) {
      g_main_context_iteration(nullptr, FALSE);
      ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0 && channel->queued_bytes() == 0) break;
    }
    ssize_t n;
    while ((n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
};

TEST(LineChannel, LinesArriveWholeHoweverTheBytesAreCut) {
  Pair pair;
  pair.peer_writes("dr");
  pair.peer_writes("aw [1]\npres");
  pair.peer_writes("ent\n\nclose\n");
  ASSERT_TRUE(run_until([&] { return pair.lines.size() == 4; }));
  EXPECT_EQ(pair.lines, (std::vector<std::string>{"draw [1]", "present", "", "close"}));
  pair.peer_writes("no line break yet");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(pair.lines.size(), 4u);
  EXPECT_EQ(pair.closed, 0);
}

TEST(LineChannel, AnOverlongLineIsDroppedAndTheNextStillArrives) {
  for (std::size_t pieces : {1u, 7u}) {
    SCOPED_TRACE(pieces);
    Pair pair;
    const std::string big(3 * LIMIT, 'x');
    for (std::size_t i = 0; i < pieces; ++i)
      pair.peer_writes(big.substr(i * big.size() / pieces, big.size() / pieces + 1));
    pair.peer_writes("\nshown\n");
    ASSERT_TRUE(run_until([&] { return !pair.lines.empty(); }));
    EXPECT_EQ(pair.lines, std::vector<std::string>{"shown"});
    EXPECT_EQ(pair.overlong, 1);
  }
}

TEST(LineChannel, SendsInOrderAndKeepsOnlyTheLatestOfWhatWaits) {
  Pair pair;
  // Fill the socket: the peer reads nothing yet, and sending never blocks.
  const std::string filler(4 << 20, 'f');
  pair.channel->send(filler);
  EXPECT_GT(pair.channel->queued_bytes(), 0u);
  pair.channel->send_latest("draw [1]");
  pair.channel->send("present");
  pair.channel->send_latest("draw [2]");
  pair.channel->send_latest("draw [3]");
  pair.channel->send("minimise");
  std::string got = pair.peer_reads_all();
  EXPECT_EQ(got, filler + "\npresent\nminimise\ndraw [3]\n");
  EXPECT_EQ(pair.channel->queued_bytes(), 0u);
}

TEST(LineChannel, TheOtherSidesEndIsSeenOnceAndSendingAfterItDoesNothing) {
  Pair pair;
  pair.peer_writes("shown\npartial");
  ::close(pair.peer);
  pair.peer = -1;
  ASSERT_TRUE(run_until([&] { return pair.closed == 1; }));
  EXPECT_EQ(pair.lines, std::vector<std::string>{"shown"});
  EXPECT_FALSE(pair.channel->is_open());
  pair.channel->send("present");
  pair.channel->send_latest("draw []");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(pair.closed, 1);
  EXPECT_EQ(pair.channel->queued_bytes(), 0u);
}

TEST(LineChannel, AWriterWhoseReaderWentAwayDropsWhatWaits) {
  Pair pair;
  pair.channel->send(std::string(4 << 20, 'f'));
  ::close(pair.peer);
  pair.peer = -1;
  ASSERT_TRUE(run_until([&] { return pair.closed == 1; }));
  EXPECT_EQ(pair.channel->queued_bytes(), 0u);
}

TEST(LineChannel, AHandlerMayDestroyTheChannel) {
  for (const char* input : {"close\nshown\n", "close\n"}) {
    SCOPED_TRACE(input);
    Pair pair;
    int lines = 0;
    int fd_closed = 0;
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    LineChannel::Handlers handlers;
    std::unique_ptr<LineChannel> channel;
    handlers.line = [&](std::string_view) {
      ++lines;
      channel.reset();
    };
    handlers.closed = [&] {
      ++fd_closed;
      channel.reset();
    };
    channel = std::make_unique<LineChannel>(ends[0], std::move(handlers), LIMIT);
    ASSERT_EQ(::write(ends[1], input, std::string_view(input).size()),
              static_cast<ssize_t>(std::string_view(input).size()));
    ASSERT_TRUE(run_until([&] { return channel == nullptr; }));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(fd_closed, 0);
    ::close(ends[1]);
  }
}

}  // namespace
}  // namespace kelvora::shell
