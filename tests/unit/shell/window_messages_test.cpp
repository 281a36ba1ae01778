#include "shell/window_messages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"

namespace kelvora::shell {
namespace {

TEST(WindowMessages, EachKindComesBackAsItWent) {
  const std::string tree = R"([{"tag":"h1","attrs":{},"children":["Link this computer"]}])";
  for (const ToWindow& sent :
       {ToWindow{ToWindow::Kind::draw, tree, {}}, ToWindow{ToWindow::Kind::present, {}, {}},
        ToWindow{ToWindow::Kind::present, {}, "kwin-4"},
        ToWindow{ToWindow::Kind::present, {}, "host-1234-5_TIME987654"},
        ToWindow{ToWindow::Kind::minimise, {}, {}}, ToWindow{ToWindow::Kind::tray_missing, {}, {}},
        ToWindow{ToWindow::Kind::tray_shown, {}, {}}}) {
    common::Result<ToWindow> got = decode_to_window(encode(sent));
    ASSERT_TRUE(got.ok()) << encode(sent) << ": " << got.error().message;
    EXPECT_EQ(got->kind, sent.kind);
    EXPECT_EQ(got->tree, sent.tree);
    EXPECT_EQ(got->token, sent.token);
  }
  for (const FromWindow& sent :
       {FromWindow{FromWindow::Kind::shown, {}}, FromWindow{FromWindow::Kind::action, "new-code"},
        FromWindow{FromWindow::Kind::action, "toggle-autostart"},
        FromWindow{FromWindow::Kind::close, {}}}) {
    common::Result<FromWindow> got = decode_from_window(encode(sent));
    ASSERT_TRUE(got.ok()) << encode(sent) << ": " << got.error().message;
    EXPECT_EQ(got->kind, sent.kind);
    EXPECT_EQ(got->action, sent.action);
  }
}

TEST(WindowMessages, ADrawingIsOneLineWhateverItsWhiteSpace) {
  // Line breaks inside strings are escaped in JSON; between tokens they
  // are white space and become spaces.
  Json tree = Json::array({"two\nlines", Json{{"tag", "p"}}});
  std::string line = encode(ToWindow{ToWindow::Kind::draw, tree.dump(2), {}});
  EXPECT_EQ(line.find('\n'), std::string::npos);
  common::Result<ToWindow> got = decode_to_window(line);
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(Json::parse(got->tree), tree);
}

TEST(WindowMessages, APageActionWithLineBreaksIsOneLineThatIsRefusedWhole) {
  for (const char* name : {"new-code\nclose\naction unlink", "new-code\n", "\nclose", "\n"}) {
    const std::string line = encode(FromWindow{FromWindow::Kind::action, name});
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_FALSE(decode_from_window(line).ok()) << line;
  }
}

struct Refusal {
  std::string line;
  const char* error;  // a part of the error's text
};

template <typename Decode>
void expect_refused(Decode decode, std::initializer_list<Refusal> refusals) {
  for (const Refusal& refusal : refusals) {
    auto got = decode(refusal.line);
    ASSERT_FALSE(got.ok()) << refusal.line;
    EXPECT_NE(got.error().message.find(refusal.error), std::string::npos) << got.error().message;
  }
}

TEST(WindowMessages, BadLinesAreRefusedWithWhatWasWrong) {
  expect_refused(decode_to_window, {{"", "unknown message"},
                                    {"draw", "unknown message"},
                                    {"draw {\"open\":", "not JSON"},
                                    {"draw ", "not JSON"},
                                    {"present ", "activation token"},
                                    {"present two words", "activation token"},
                                    {"present " + std::string(MAX_ACTIVATION_TOKEN_BYTES + 1, 't'),
                                     "activation token"},
                                    {"present\ttab", "unknown message"},
                                    {"PRESENT", "unknown message"},
                                    {"show", "unknown message"},
                                    {"close", "unknown message"},
                                    {"minimise\r", "unknown message"},
                                    {"tray-missing now", "unknown message"}});
  const std::string too_long(MAX_ACTION_BYTES + 1, 'a');
  expect_refused(decode_from_window, {{"", "unknown message"},
                                      {"action", "unknown message"},
                                      {"action ", "proper name"},
                                      {"action two words", "proper name"},
                                      {"action tab\there", "proper name"},
                                      {"action caf\xC3\xA9", "proper name"},
                                      {"action " + too_long, "proper name"},
                                      {"shown 1", "unknown message"},
                                      {"draw []", "unknown message"},
                                      {"close\r", "unknown message"}});
  EXPECT_TRUE(decode_from_window("action " + too_long.substr(1)).ok());
}

TEST(WindowMessages, ATokenThatCouldNotComeBackIsLeftOutOfThePresent) {
  // From a second start's environment or a tray host: whatever it holds,
  // the line stays one message the window can read.
  for (const std::string& token :
       std::initializer_list<std::string>{"two words", "line\nbreak", std::string(300, 't')}) {
    const std::string line = encode(ToWindow{ToWindow::Kind::present, {}, token});
    EXPECT_EQ(line, "present");
    ASSERT_TRUE(decode_to_window(line).ok());
  }
}

TEST(WindowMessages, AnErrorQuotesOnlyAShortValidStartOfTheLine) {
  std::string line = "bogus \xFF" + std::string(100000, 'x');
  common::Result<FromWindow> got = decode_from_window(line);
  ASSERT_FALSE(got.ok());
  EXPECT_LT(got.error().message.size(), 100u);
  EXPECT_EQ(got.error().message.find('\xFF'), std::string::npos);
}

}  // namespace
}  // namespace kelvora::shell
