// CurlHttp against a small in-process server on loopback: what goes on the
// wire, what comes back, and the limits.
#include "link/curl_http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "support/devbackend_process.hpp"
#include "support/fuzz_finding.hpp"
#include "support/scripted_http_server.hpp"

namespace kelvora::link {
namespace {

class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  void start() {
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

class CurlHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seen_ = req;
      res.status = 201;
      res.set_header("X-Answer", "yes");
      res.set_content("got " + req.body, "text/plain");
    });
    server_.server.Get("/status/503", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_header("Retry-After", "2");
      res.set_content("busy", "text/plain");
    });
    server_.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(2'000'000, 'x'), "text/plain");
    });
    server_.server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
    });
    server_.server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 500 && !stop_stalling_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    server_.start();
  }
  void TearDown() override { stop_stalling_ = true; }

  LoopbackServer server_;
  httplib::Request seen_;
  std::atomic<bool> stop_stalling_{false};
};

TEST_F(CurlHttpTest, SendsExactlyTheGivenHeadersAndBody) {
  CurlHttp http;
  auto result = http.send({"POST",
                           server_.url("/echo"),
                           {{"apikey", "k"}, {"Content-Type", "application/json"}},
                           R"({"a":1})"});
  ASSERT_TRUE(result) << result.error().name << " " << result.error().text;
  EXPECT_EQ(result->status, 201);
  EXPECT_EQ(result->status_text, "Created");
  EXPECT_EQ(result->body, R"(got {"a":1})");
  EXPECT_EQ(result->header("x-answer"), "yes");  // any letter case
  EXPECT_EQ(seen_.get_header_value("apikey"), "k");
  EXPECT_EQ(seen_.get_header_value("Content-Type"), "application/json");
  // libcurl's own defaults stay off the wire.
  EXPECT_FALSE(seen_.has_header("Accept"));
  EXPECT_FALSE(seen_.has_header("Expect"));
}

TEST_F(CurlHttpTest, PostWithoutBodySendsNoContentType) {
  CurlHttp http;
  auto result =
      http.send({"POST", server_.url("/echo"), {{"Authorization", "Bearer t"}}, std::nullopt});
  ASSERT_TRUE(result);
  EXPECT_FALSE(seen_.has_header("Content-Type"));
  EXPECT_EQ(seen_.body, "");
}

TEST_F(CurlHttpTest, ErrorStatusesAndRedirectsComeBackAsAnswers) {
  CurlHttp http;
  auto busy = http.send({"GET", server_.url("/status/503"), {}, std::nullopt});
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->header("Retry-After"), "2");
  EXPECT_EQ(busy->body, "busy");
  auto moved = http.send({"GET", server_.url("/redirect"), {}, std::nullopt});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);  // not followed
}

TEST_F(CurlHttpTest, AStalledServerRunsIntoTheTimeLimit) {
  CurlHttp http({.connect_timeout = std::chrono::milliseconds(1'000),
                 .total_timeout = std::chrono::milliseconds(300)});
  const auto start = std::chrono::steady_clock::now();
  auto result = http.send({"GET", server_.url("/stall"), {}, std::nullopt});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().name, "TimeoutError");
  EXPECT_TRUE(result.error().retryable);
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(CurlHttpTest, AnswersOverTheSizeCapAreRefused) {
  CurlHttp http({.max_body_bytes = 1'000'000});
  auto result = http.send({"GET", server_.url("/big"), {}, std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().name, "BodyTooLargeError");
  EXPECT_FALSE(result.error().retryable);
}

TEST(CurlHttp, NoListenerIsAConnectFailure) {
  CurlHttp http;
  auto result =
      http.send({"GET",
                 "http://127.0.0.1:" + std::to_string(kelvora::testing::free_loopback_port()) + "/",
                 {},
                 std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().name, "ConnectError");
}

TEST(CurlHttp, PlainHttpOnlyToLoopbackAndOnlyHttpSchemes) {
  CurlHttp http;
  for (const char* url : {"http://example.com/", "http://10.0.0.1:54321/", "ftp://127.0.0.1/",
                          "file:///etc/passwd", "not a url", "http://127.0.0.1.example.com/"}) {
    auto result = http.send({"GET", url, {}, std::nullopt});
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().name, "RequestRefusedError") << url;
    EXPECT_FALSE(result.error().retryable);
  }
  EXPECT_TRUE(is_loopback_host("127.0.0.1"));
  EXPECT_TRUE(is_loopback_host("LOCALHOST"));
  EXPECT_TRUE(is_loopback_host("[::1]"));
  EXPECT_FALSE(is_loopback_host("127.0.0.2"));
}

TEST(CurlHttp, HeaderInjectionIsRefused) {
  CurlHttp http;
  auto result =
      http.send({"GET", "http://127.0.0.1:1/", {{"X-A", "v\r\nX-Injected: 1"}}, std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().name, "RequestRefusedError");
}

// Answers written byte for byte, as a broken server or proxy may send them.
class CurlHttpRawAnswers : public ::testing::Test {
 protected:
  HttpResult get(CurlHttp& http) {
    return http.send({"GET", server_.url("/raw"), {}, std::nullopt});
  }
  HttpResult answer_to(const std::string& raw) {
    server_.set_answers({raw});
    CurlHttp http;
    return get(http);
  }
  static std::string finding(std::string_view name) {
    return kelvora::testing::fuzz_finding("http_answer", name);
  }

  kelvora::testing::ScriptedHttpServer server_;
};

TEST_F(CurlHttpRawAnswers, ControlCharactersInTheStatusTextAndHeaderValuesBecomeBlanks) {
  const auto bare_cr = answer_to(finding("status_text_cr.bin"));  // "503 Down\rX"
  ASSERT_TRUE(bare_cr) << bare_cr.error().text;
  EXPECT_EQ(bare_cr->status, 503);
  EXPECT_EQ(bare_cr->status_text, "Down X");

  const auto others = answer_to(
      "HTTP/1.1 200 O\x01K\x7F\r\nX-A: a\x02"
      "b\x1b"
      "[1m \r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(others) << others.error().text;
  EXPECT_EQ(others->status_text, "O K");
  EXPECT_EQ(others->header("X-A"), "a b [1m");
}

TEST_F(CurlHttpRawAnswers, FoldedHeaderLinesContinueTheHeaderBefore) {
  // "A: b", then the folded line "\t: x": no header without a name.
  const auto folded = answer_to(finding("header_fold_empty_name.bin"));
  ASSERT_TRUE(folded) << folded.error().text;
  EXPECT_EQ(folded->header("A"), "b : x");
  for (const HttpHeader& h : folded->headers) EXPECT_FALSE(h.name.empty()) << h.value;

  const auto continued = answer_to(
      "HTTP/1.1 200 OK\r\nX-Long: one\r\n   two \r\n\tthree\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(continued) << continued.error().text;
  EXPECT_EQ(continued->header("X-Long"), "one two three");
  EXPECT_EQ(continued->headers.size(), 2u);
}

TEST_F(CurlHttpRawAnswers, AFoldedLineBeforeAnyHeaderRefusesTheAnswer) {
  const auto result = answer_to("HTTP/1.1 200 OK\r\n  X: y\r\nContent-Length: 0\r\n\r\n");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().name, "MalformedAnswerError") << result.error().text;
}

TEST_F(CurlHttpRawAnswers, AMalformedAnswerAfterAGoodOneLeavesTheClientWorking) {
  // libcurl 7.88 read freed memory here when one easy handle served both
  // requests (seen under AddressSanitizer).
  server_.set_answers({finding("curl_uaf_1_first.bin"), finding("curl_uaf_2_second.bin"),
                       "HTTP/1.1 204 No Content\r\n\r\n"});
  CurlHttp http;
  const auto first = get(http);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->header("A"), "b");
  const auto second = get(http);
  EXPECT_FALSE(second);
  const auto third = get(http);
  ASSERT_TRUE(third) << third.error().text;
  EXPECT_EQ(third->status, 204);
}

TEST(CurlHttpConnections, OneConnectionServesRequestAfterRequest) {
  kelvora::testing::ScriptedHttpServer server(/*keep_alive=*/true);
  server.set_answers({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  CurlHttp http;
  for (int i = 0; i < 3; ++i) {
    const auto result = http.send({"POST", server.url("/again"), {}, std::string("{}")});
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->body, "ok");
  }
  EXPECT_EQ(server.requests(), 3);
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace kelvora::link
