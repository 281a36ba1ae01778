// The server as a whole: its port and the answers to paths it does not know.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "backend_fixture.hpp"

namespace kelvora::devbackend::testing {
namespace {

// One plain TCP connection to the stand-in, for what a client library hides.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // The status line of the answer to one GET on this connection; "" when the
  // server closed it or did not answer.
  std::string get(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (!connected_ || send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return "";
    std::string text;
    char buffer[4096];
    for (;;) {
      const size_t head_end = text.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const size_t length_at = text.find("Content-Length: ");
        const size_t body = length_at == std::string::npos || length_at > head_end
                                ? 0
                                : std::stoul(text.substr(length_at + 16));
        if (text.size() >= head_end + 4 + body) return text.substr(0, text.find("\r\n"));
      }
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return "";
      text.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

using DevbackendServer = BackendTest;

TEST_F(DevbackendServer, ASecondServerCannotShareThePort) {
  Settings same_port;
  same_port.port = backend_->port();
  DevBackend second(same_port, clock_);
  EXPECT_FALSE(second.bind());
}

TEST_F(DevbackendServer, OneConnectionOutlivesAPollsPauseAndServesManyRequests) {
  RawConnection connection(backend_->port());
  EXPECT_EQ(connection.get("/phone"), "HTTP/1.1 200 OK");
  // Longer than the library's own idle limit, shorter than a poll's pace.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(connection.get("/phone"), "HTTP/1.1 200 OK") << i;
}

TEST_F(DevbackendServer, UnknownPathsAnswerInTheShapeOfTheirServer) {
  const Answer auth = request("GET", "/auth/v1/nothing", {}, {{"apikey", API_KEY}});
  EXPECT_EQ(auth.status, 404);
  EXPECT_EQ(auth.json().value("error_code", ""), "not_found");
  const Answer rest = request("DELETE", "/rest/v1/profiles", {}, {{"apikey", API_KEY}});
  EXPECT_EQ(rest.status, 404);
  EXPECT_TRUE(rest.json().contains("hint"));
  EXPECT_EQ(request("GET", "/phone").header("Content-Type"), "text/html; charset=utf-8");
}

}  // namespace
}  // namespace kelvora::devbackend::testing
