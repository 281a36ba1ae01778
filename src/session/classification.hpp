#pragma once
// Classification of one activity sample under a session profile, and the
// idle override that follows it. Pure functions over constant tables.
//
// Profiles: "general", "code", "design", "study", "writing", "social" (exact
// text). Any other profile gets the common work lists alone, with no profile
// list added: a session of a profile this program does not know still counts
// the work that every profile counts, and nothing more.
#include <optional>
#include <string>
#include <string_view>

#include "session/activity_state.hpp"
#include "session/classification_tables.hpp"
#include "session/timeline_settings.hpp"

namespace kelvora::session {

// The fields of a sample that classification reads.
struct ActivityInput {
  std::string appId = {};                   // may be empty
  std::optional<std::string> domain = {};   // host of the front browser tab
  std::optional<std::string> section = {};  // first path segment; "" for the root page
  std::optional<std::string> title = {};    // tab title
};

// work, distract, neutral or unknown; never idle.
ActivityState classifyActivity(const ActivityInput& input, std::string_view profile);

// idle when `idleSec` reaches `settings.idleAfterSec`, else `state`. A missing
// or non-finite `idleSec` keeps `state`.
ActivityState applyIdle(ActivityState state, std::optional<double> idleSec,
                        const TimelineSettings& settings = TIMELINE_SETTINGS);

// The composed work lists of a profile: the common list, then the profile's
// own (for "general" every profile's except "social"'s). Composed at compile
// time; the spans stay valid for the life of the program.
NameList workAppsFor(std::string_view profile);
NameList workDomainsFor(std::string_view profile);
NameList workTitlesFor(std::string_view profile);

// An entry ending in "*" matches every id that starts with the rest; any other
// entry matches only an equal id.
bool matchesAppList(std::string_view id, NameList list);
// `host` equals an entry or ends with "." followed by it.
bool matchesDomainList(std::string_view host, NameList list);
// `host` is (a subdomain of) a site of DISTRACT_SECTIONS and `section` is
// exactly one of that site's sections.
bool isDistractingSection(std::string_view host, std::string_view section);
// `title` contains a keyword anywhere.
bool titleHasKeyword(std::string_view title, NameList keywords);

}  // namespace kelvora::session
