// The server as a whole: its port and the answers to paths it does not know.
#include "backend_fixture.hpp"

namespace kelvora::devbackend::testing {
namespace {

using DevbackendServer = BackendTest;

TEST_F(DevbackendServer, ASecondServerCannotShareThePort) {
  Settings same_port;
  same_port.port = backend_->port();
  DevBackend second(same_port, clock_);
  EXPECT_FALSE(second.bind());
}

TEST_F(DevbackendServer, UnknownPathsAnswerInTheShapeOfTheirServer) {
  const Answer auth = request("GET", "/auth/v1/nothing", {}, {{"apikey", kKey}});
  EXPECT_EQ(auth.status, 404);
  EXPECT_EQ(auth.json().value("error_code", ""), "not_found");
  const Answer rest = request("DELETE", "/rest/v1/profiles", {}, {{"apikey", kKey}});
  EXPECT_EQ(rest.status, 404);
  EXPECT_TRUE(rest.json().contains("hint"));
  EXPECT_EQ(request("GET", "/phone").header("Content-Type"), "text/html; charset=utf-8");
}

}  // namespace
}  // namespace kelvora::devbackend::testing
