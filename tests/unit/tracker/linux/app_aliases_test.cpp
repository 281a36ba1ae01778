// The alias table from Linux application names to the identifiers the
// classification lists use.
#include "tracker/linux/app_aliases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/unicode_text.hpp"
#include "session/classification.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

// Every application list the classifier reads.
std::vector<session::NameList> classifier_app_lists() {
  std::vector<session::NameList> lists = {session::BROWSER_APPS, session::DISTRACT_APPS,
                                          session::NEUTRAL_APPS, session::AI_APPS,
                                          session::COMMON_WORK_APPS};
  for (const session::ProfileList& profile : session::PROFILE_WORK_APPS)
    lists.push_back(profile.entries);
  return lists;
}

TEST(AppAliases, KeysAreLowerCaseAndUnique) {
  for (size_t i = 0; i < APP_ALIASES.size(); ++i) {
    const std::string_view key = APP_ALIASES[i].first;
    for (const char c : key) EXPECT_FALSE(c >= 'A' && c <= 'Z') << key;
    for (size_t j = i + 1; j < APP_ALIASES.size(); ++j) EXPECT_NE(key, APP_ALIASES[j].first);
  }
  EXPECT_EQ(macos_identifier_for("Google-Chrome"), "com.google.Chrome");
  EXPECT_EQ(macos_identifier_for("code-oss"), std::nullopt);  // a different application
  EXPECT_EQ(macos_identifier_for(""), std::nullopt);
}

// An alias whose target no list holds would turn a known application into
// an unknown one.
TEST(AppAliases, EveryTargetIsAnIdentifierTheClassifierKnows) {
  const std::vector<session::NameList> lists = classifier_app_lists();
  for (const auto& [key, target] : APP_ALIASES) {
    // The classifier compares lower-cased identifiers, as a sample's appId is.
    const std::string id = common::trim_and_lower(target);
    const bool known = std::any_of(lists.begin(), lists.end(), [&](session::NameList list) {
      return session::matchesAppList(id, list);
    });
    EXPECT_TRUE(known) << key << " -> " << target;
  }
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
