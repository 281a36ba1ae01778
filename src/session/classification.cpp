#include "session/classification.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "common/unicode_text.hpp"

namespace kelvora::session {
namespace {

// ---- Profile composition, done once at compile time ----

constexpr std::array<std::string_view, 6> PROFILES{"general", "code",    "design",
                                                   "study",   "writing", "social"};

// Whether `profile`'s work list takes in the profile list of `listed`.
constexpr bool takes_in(std::string_view profile, std::string_view listed) {
  return profile == "general" ? listed != "social" : listed == profile;
}

constexpr std::size_t composed_size(NameList common, std::span<const ProfileList> lists,
                                    std::string_view profile) {
  std::size_t size = common.size();
  for (const ProfileList& list : lists)
    if (takes_in(profile, list.profile)) size += list.entries.size();
  return size;
}

template <std::size_t Size>
constexpr std::array<std::string_view, Size> compose(NameList common,
                                                     std::span<const ProfileList> lists,
                                                     std::string_view profile) {
  std::array<std::string_view, Size> out{};
  auto at = std::copy(common.begin(), common.end(), out.begin());
  for (const ProfileList& list : lists)
    if (takes_in(profile, list.profile))
      at = std::copy(list.entries.begin(), list.entries.end(), at);
  return out;
}

template <const auto& COMMON, const auto& ByProfile, std::size_t P>
constexpr auto COMPOSED = compose<composed_size(COMMON, ByProfile, PROFILES[P])>(COMMON, ByProfile,
                                                                                 PROFILES[P]);

struct WorkLists {
  NameList apps;
  NameList domains;
  NameList titles;
};

template <std::size_t... P>
constexpr std::array<WorkLists, sizeof...(P)> compose_all(std::index_sequence<P...>) {
  return {{WorkLists{COMPOSED<COMMON_WORK_APPS, PROFILE_WORK_APPS, P>,
                     COMPOSED<COMMON_WORK_DOMAINS, PROFILE_WORK_DOMAINS, P>,
                     COMPOSED<COMMON_WORK_TITLES, PROFILE_WORK_TITLES, P>}...}};
}

constexpr auto WORK_LISTS = compose_all(std::make_index_sequence<PROFILES.size()>{});
constexpr WorkLists COMMON_ONLY{COMMON_WORK_APPS, COMMON_WORK_DOMAINS, COMMON_WORK_TITLES};

const WorkLists& work_lists_for(std::string_view profile) {
  for (std::size_t i = 0; i < PROFILES.size(); ++i)
    if (PROFILES[i] == profile) return WORK_LISTS[i];
  return COMMON_ONLY;
}

// ---- The two branches ----

constexpr std::string_view WWW_PREFIX = "www.";

bool is_browser(std::string_view id) {
  return std::find(BROWSER_APPS.begin(), BROWSER_APPS.end(), id) != BROWSER_APPS.end();
}

std::string normalized_host(const std::optional<std::string>& domain) {
  if (!domain) return {};
  std::string host = common::trim_and_lower(*domain);
  if (std::string_view(host).starts_with(WWW_PREFIX)) host.erase(0, WWW_PREFIX.size());
  return host;
}

ActivityState classify_site(std::string_view host, const std::optional<std::string>& section,
                            const WorkLists& work) {
  if (section && isDistractingSection(host, common::trim_and_lower(*section)))
    return ActivityState::distract;
  if (matchesDomainList(host, work.domains)) return ActivityState::work;
  if (matchesDomainList(host, DISTRACT_DOMAINS)) return ActivityState::distract;
  return ActivityState::unknown;
}

// A browser tab without an address: only its title (not trimmed) can tell.
ActivityState classify_title(const std::optional<std::string>& title, const WorkLists& work) {
  if (!title) return ActivityState::unknown;
  const std::string lowered = common::to_lower(*title);
  if (lowered.empty()) return ActivityState::unknown;
  if (titleHasKeyword(lowered, work.titles)) return ActivityState::work;
  if (titleHasKeyword(lowered, DISTRACT_TITLES)) return ActivityState::distract;
  return ActivityState::unknown;
}

ActivityState classify_browser(const ActivityInput& input, const WorkLists& work) {
  const std::string host = normalized_host(input.domain);
  if (!host.empty()) return classify_site(host, input.section, work);
  return classify_title(input.title, work);
}

ActivityState classify_app(std::string_view id, const WorkLists& work) {
  if (matchesAppList(id, work.apps)) return ActivityState::work;
  if (matchesAppList(id, NEUTRAL_APPS)) return ActivityState::neutral;
  if (matchesAppList(id, DISTRACT_APPS)) return ActivityState::distract;
  return ActivityState::unknown;
}

}  // namespace

ActivityState classifyActivity(const ActivityInput& input, std::string_view profile) {
  const WorkLists& work = work_lists_for(profile);
  const std::string id = common::trim_and_lower(input.appId);
  return is_browser(id) ? classify_browser(input, work) : classify_app(id, work);
}

ActivityState applyIdle(ActivityState state, std::optional<double> idleSec,
                        const TimelineSettings& settings) {
  if (idleSec && std::isfinite(*idleSec) && *idleSec >= settings.idleAfterSec)
    return ActivityState::idle;
  return state;
}

NameList workAppsFor(std::string_view profile) { return work_lists_for(profile).apps; }
NameList workDomainsFor(std::string_view profile) { return work_lists_for(profile).domains; }
NameList workTitlesFor(std::string_view profile) { return work_lists_for(profile).titles; }

bool matchesAppList(std::string_view id, NameList list) {
  return std::any_of(list.begin(), list.end(), [id](std::string_view entry) {
    if (entry.ends_with('*')) return id.starts_with(entry.substr(0, entry.size() - 1));
    return id == entry;
  });
}

bool matchesDomainList(std::string_view host, NameList list) {
  return std::any_of(list.begin(), list.end(), [host](std::string_view entry) {
    if (host == entry) return true;
    return host.size() > entry.size() && host.ends_with(entry) &&
           host[host.size() - entry.size() - 1] == '.';
  });
}

bool isDistractingSection(std::string_view host, std::string_view section) {
  return std::any_of(
      DISTRACT_SECTIONS.begin(), DISTRACT_SECTIONS.end(), [&](const SiteSections& site) {
        const std::string_view key[] = {site.site};
        return matchesDomainList(host, key) && std::find(site.sections.begin(), site.sections.end(),
                                                         section) != site.sections.end();
      });
}

bool titleHasKeyword(std::string_view title, NameList keywords) {
  return std::any_of(keywords.begin(), keywords.end(), [title](std::string_view keyword) {
    return title.find(keyword) != title.npos;
  });
}

}  // namespace kelvora::session
