#include "session/classification_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/unicode_text.hpp"
#include "session/classification.hpp"

namespace kelvora::session {
namespace {

struct TableSize {
  const char* name;
  NameList list;
  std::size_t expected;
};

// The macOS and Windows entries, then each list's Linux part.
const TableSize TABLE_SIZES[] = {
    {"BROWSER_APPS", BROWSER_APPS, 17 + BROWSER_LINUX_APPS.size()},
    {"DISTRACT_APPS", DISTRACT_APPS, 24},
    {"NEUTRAL_APPS", NEUTRAL_APPS, 25 + NEUTRAL_LINUX_APPS.size()},
    {"AI_APPS", AI_APPS, 4},
    {"COMMON_WORK_APPS", COMMON_WORK_APPS, 28 + COMMON_WORK_LINUX_APPS.size()},
    {"code apps", CODE_WORK_APPS, 41 + CODE_WORK_LINUX_APPS.size()},
    {"design apps", DESIGN_WORK_APPS, 25 + DESIGN_WORK_LINUX_APPS.size()},
    {"study apps", STUDY_WORK_APPS, 13 + STUDY_WORK_LINUX_APPS.size()},
    {"writing apps", WRITING_WORK_APPS, 14 + WRITING_WORK_LINUX_APPS.size()},
    {"social apps", SOCIAL_WORK_APPS, 14},
    {"DISTRACT_DOMAINS", DISTRACT_DOMAINS, 37},
    {"COMMON_WORK_DOMAINS", COMMON_WORK_DOMAINS, 18},
    {"AI_DOMAINS", AI_DOMAINS, 4},
    {"code domains", CODE_WORK_DOMAINS, 22},
    {"design domains", DESIGN_WORK_DOMAINS, 7},
    {"study domains", STUDY_WORK_DOMAINS, 17},
    {"writing domains", WRITING_WORK_DOMAINS, 8},
    {"social domains", SOCIAL_WORK_DOMAINS, 18},
    {"DISTRACT_TITLES", DISTRACT_TITLES, 17},
    {"COMMON_WORK_TITLES", COMMON_WORK_TITLES, 11},
    {"code titles", CODE_WORK_TITLES, 7},
    {"design titles", DESIGN_WORK_TITLES, 4},
    {"study titles", STUDY_WORK_TITLES, 8},
    {"writing titles", WRITING_WORK_TITLES, 4},
    {"social titles", SOCIAL_WORK_TITLES, 12},
    {"instagram sections", INSTAGRAM_DISTRACT_SECTIONS, 3},
    {"facebook sections", FACEBOOK_DISTRACT_SECTIONS, 3},
    {"tiktok sections", TIKTOK_DISTRACT_SECTIONS, 4},
    // Composed: the common list, then every profile list except social's.
    {"general work apps", workAppsFor("general"),
     121 + COMMON_WORK_LINUX_APPS.size() + CODE_WORK_LINUX_APPS.size() +
         DESIGN_WORK_LINUX_APPS.size() + STUDY_WORK_LINUX_APPS.size() +
         WRITING_WORK_LINUX_APPS.size()},
    {"general work domains", workDomainsFor("general"), 72},
    {"general work titles", workTitlesFor("general"), 34},
};

TEST(ClassificationTables, EveryTableHasItsCount) {
  for (const TableSize& table : TABLE_SIZES)
    EXPECT_EQ(table.list.size(), table.expected) << table.name;
  EXPECT_EQ(DISTRACT_SECTIONS.size(), 3u);
}

// Entries are compared with lower-cased, trimmed input, so an entry that is
// not already in that form (or is empty) would never match, or match all.
TEST(ClassificationTables, EntriesAreLowerCaseTrimmedAndNonEmpty) {
  for (const TableSize& table : TABLE_SIZES) {
    const bool sections = std::string_view(table.name).ends_with("sections");
    for (std::string_view entry : table.list) {
      EXPECT_EQ(common::trim_and_lower(entry), entry) << table.name;
      if (!sections) {
        EXPECT_FALSE(entry.empty()) << table.name;
      }
    }
  }
}

TEST(ClassificationTables, SiteEntriesHaveNoWwwAndOnlyTwoAppPatterns) {
  std::vector<std::string_view> patterns;
  for (const TableSize& table : TABLE_SIZES) {
    for (std::string_view entry : table.list) {
      if (std::string_view(table.name).find("domains") != std::string_view::npos) {
        EXPECT_FALSE(entry.starts_with("www.")) << entry;
      }
      if (entry.ends_with('*') && std::string_view(table.name).ends_with(" apps") &&
          !std::string_view(table.name).starts_with("general"))
        patterns.push_back(entry);
    }
  }
  EXPECT_EQ(patterns,
            (std::vector<std::string_view>{"com.jetbrains.*", "com.adobe.premierepro.*"}));
}

// A Linux program has one role: none of its texts is in two lists, nor a
// macOS or Windows entry under another role.
TEST(ClassificationTables, LinuxEntriesAreInOneListOnly) {
  const NameList linux_lists[] = {
      BROWSER_LINUX_APPS,     NEUTRAL_LINUX_APPS,    COMMON_WORK_LINUX_APPS, CODE_WORK_LINUX_APPS,
      DESIGN_WORK_LINUX_APPS, STUDY_WORK_LINUX_APPS, WRITING_WORK_LINUX_APPS};
  const NameList all_lists[] = {BROWSER_APPS,     DISTRACT_APPS,     NEUTRAL_APPS,
                                COMMON_WORK_APPS, CODE_WORK_APPS,    DESIGN_WORK_APPS,
                                STUDY_WORK_APPS,  WRITING_WORK_APPS, SOCIAL_WORK_APPS};
  for (NameList linux_list : linux_lists) {
    for (std::string_view entry : linux_list) {
      int lists = 0;
      for (NameList list : all_lists)
        lists += std::count(list.begin(), list.end(), entry) > 0 ? 1 : 0;
      EXPECT_EQ(lists, 1) << entry;
      EXPECT_EQ(std::count(linux_list.begin(), linux_list.end(), entry), 1) << entry;
    }
  }
}

TEST(ClassificationTables, AiListsOpenTheirProfileLists) {
  for (NameList list :
       {NameList(CODE_WORK_APPS), NameList(STUDY_WORK_APPS), NameList(WRITING_WORK_APPS)})
    EXPECT_TRUE(std::equal(AI_APPS.begin(), AI_APPS.end(), list.begin()));
  for (NameList list :
       {NameList(CODE_WORK_DOMAINS), NameList(STUDY_WORK_DOMAINS), NameList(WRITING_WORK_DOMAINS)})
    EXPECT_TRUE(std::equal(AI_DOMAINS.begin(), AI_DOMAINS.end(), list.begin()));
}

std::vector<std::string_view> concatenated(std::initializer_list<NameList> lists) {
  std::vector<std::string_view> out;
  for (NameList list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

std::vector<std::string_view> as_vector(NameList list) { return {list.begin(), list.end()}; }

TEST(ClassificationTables, ProfileListsComposeCommonThenOwn) {
  for (std::size_t i = 0; i < PROFILE_WORK_APPS.size(); ++i) {
    const std::string_view profile = PROFILE_WORK_APPS[i].profile;
    SCOPED_TRACE(std::string(profile));
    EXPECT_EQ(as_vector(workAppsFor(profile)),
              concatenated({COMMON_WORK_APPS, PROFILE_WORK_APPS[i].entries}));
    EXPECT_EQ(as_vector(workDomainsFor(profile)),
              concatenated({COMMON_WORK_DOMAINS, PROFILE_WORK_DOMAINS[i].entries}));
    EXPECT_EQ(as_vector(workTitlesFor(profile)),
              concatenated({COMMON_WORK_TITLES, PROFILE_WORK_TITLES[i].entries}));
  }
  EXPECT_EQ(as_vector(workDomainsFor("general")),
            concatenated({COMMON_WORK_DOMAINS, CODE_WORK_DOMAINS, DESIGN_WORK_DOMAINS,
                          STUDY_WORK_DOMAINS, WRITING_WORK_DOMAINS}));
}

TEST(ClassificationTables, UnknownProfileGetsTheCommonListsOnly) {
  for (std::string_view profile : {"", "marketing", "Code", " code"}) {
    EXPECT_EQ(as_vector(workAppsFor(profile)), as_vector(COMMON_WORK_APPS)) << profile;
    EXPECT_EQ(as_vector(workDomainsFor(profile)), as_vector(COMMON_WORK_DOMAINS)) << profile;
    EXPECT_EQ(as_vector(workTitlesFor(profile)), as_vector(COMMON_WORK_TITLES)) << profile;
  }
}

}  // namespace
}  // namespace kelvora::session
