// Reading desktop_poll answers: the clock offset and which session is recorded.
#include "session/poll_answer.hpp"

#include <gtest/gtest.h>

#include "common/iso_time.hpp"
#include "session/account_label.hpp"

namespace kelvora::session {
namespace {

TEST(PollAnswerTest, ClockOffsetIsServerNowAgainstTheCallsMidpoint) {
  EXPECT_EQ(clockOffsetMs(20'000, 9'000, 10'000), 10'500);
  EXPECT_EQ(clockOffsetMs(20'000, 9'000, 10'001), 10'499.5);
  EXPECT_EQ(clockOffsetMs(1'000, 5'000, 5'000), -4'000);
}

TEST(PollAnswerTest, AnswersWithoutTheServersTimeAreNotAnswers) {
  for (const char* text :
       {"null", "[]", R"({"session":null})", R"({"server_now":"now","session":null})",
        R"({"server_now":12345,"session":null})"})
    EXPECT_FALSE(read_poll_answer(Json::parse(text))) << text;
  const auto read = read_poll_answer(Json::parse(R"({"server_now":"1970-01-01T00:00:20.000Z"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->server_now_ms, 20'000);
  EXPECT_TRUE(read->session.is_null());
}

TEST(PollAnswerTest, OnlyARunningSessionThatEndsAfterServerNowIsAccepted) {
  const double now = static_cast<double>(*common::parse_iso_ms("2026-03-01T10:00:00Z"));
  const Json base = {{"id", "5f0c6a52-0000-4000-8000-000000000001"},
                     {"profile", "design"},
                     {"started_at", "2026-03-01T09:50:00.000Z"},
                     {"ends_at", "2026-03-01T10:15:00.000Z"},
                     {"ended_at", nullptr}};
  struct Case {
    const char* name;
    Json change;  // members replaced in `base` (null value: member removed when `remove`)
    bool remove;
    bool accepted;
  };
  const Case cases[] = {
      {"running", Json::object(), false, true},
      {"ended_at absent", {{"ended_at", nullptr}}, true, true},
      {"ended_at empty text", {{"ended_at", ""}}, false, true},
      {"ended_at set", {{"ended_at", "2026-03-01T09:59:00Z"}}, false, false},
      {"ended_at set, ends later",
       {{"ended_at", "2026-03-01T09:59:00Z"}, {"ends_at", "2027-01-01T00:00:00Z"}},
       false,
       false},
      {"ended_at odd", {{"ended_at", 0}}, false, false},
      {"ends 1 s before server now", {{"ends_at", "2026-03-01T09:59:59Z"}}, false, false},
      {"ends exactly at server now", {{"ends_at", "2026-03-01T10:00:00Z"}}, false, false},
      {"ends 1 ms after", {{"ends_at", "2026-03-01T10:00:00.001Z"}}, false, true},
      {"ends_at unparseable", {{"ends_at", "later"}}, false, false},
      {"ends_at absent", {{"ends_at", nullptr}}, true, false},
      {"no id", {{"id", nullptr}}, true, false},
      {"empty id", {{"id", ""}}, false, false},
      {"numeric id", {{"id", 7}}, false, false},
  };
  for (const Case& c : cases) {
    Json session = base;
    for (const auto& [key, value] : c.change.items()) {
      if (c.remove) {
        session.erase(key);
      } else {
        session[key] = value;
      }
    }
    EXPECT_EQ(accept_session(session, now).has_value(), c.accepted) << c.name;
  }
  EXPECT_FALSE(accept_session(Json(), now));
  EXPECT_FALSE(accept_session(Json("session"), now));

  const auto info = accept_session(base, now);
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (SessionInfo{"5f0c6a52-0000-4000-8000-000000000001", "design",
                                *common::parse_iso_ms("2026-03-01T09:50:00Z"),
                                *common::parse_iso_ms("2026-03-01T10:15:00Z"), std::nullopt}));
}

TEST(AccountLabelTest, UsernameThenEmailThenUnchanged) {
  struct Case {
    Json user;
    Json profile;
    const char* want;
  };
  const Case cases[] = {
      {{{"id", "u"}, {"email", "ana@example.com"}}, {{"username", "ana"}}, "@ana"},
      {{{"id", "u"}, {"email", "ana@example.com"}}, {{"username", ""}}, "ana@example.com"},
      {{{"id", "u"}, {"email", "ana@example.com"}}, {{"username", nullptr}}, "ana@example.com"},
      {{{"id", "u"}, {"email", "ana@example.com"}}, nullptr, "ana@example.com"},
      {{{"id", "u"}, {"email", ""}}, nullptr, ""},
      {{{"id", "u"}}, nullptr, "previous"},
      {{{"id", "u"}, {"email", nullptr}}, nullptr, "previous"},
      {{{"id", "u"}}, {{"username", 5}}, "previous"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(account_label_from(c.user, c.profile, "previous"), c.want)
        << c.user.dump() << c.profile.dump();
}

}  // namespace
}  // namespace kelvora::session
