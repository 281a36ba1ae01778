// classify: JSON lines {profile, appId, domain, section, title, idleSec} -> the
// state of each, one a line. Without idleSec the classification alone.
#include <cstdio>
#include <optional>
#include <string>

#include "commands.hpp"
#include "json_lines.hpp"
#include "session/classification.hpp"

namespace kelvora::dev {
namespace {

std::optional<std::string> classify_line(const Json& line) {
  std::optional<std::string> profile, app_id;
  session::ActivityInput input;
  const std::pair<const char*, std::optional<std::string>*> texts[] = {
      {"profile", &profile},       {"appId", &app_id},      {"domain", &input.domain},
      {"section", &input.section}, {"title", &input.title},
  };
  for (const auto& [key, target] : texts)
    if (!read_optional_text(line, key, *target))
      return std::string(key) + " must be a string or null";
  input.appId = app_id.value_or("");

  std::optional<double> idle_sec;
  if (const auto idle = line.find("idleSec"); idle != line.end() && !idle->is_null()) {
    if (!idle->is_number()) return std::string("idleSec must be a number or null");
    idle_sec = idle->get<double>();
  }

  session::ActivityState state = session::classifyActivity(input, profile.value_or(""));
  if (idle_sec) state = session::applyIdle(state, idle_sec);
  const std::string_view text = session::state_text(state);
  std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
  return std::nullopt;
}

}  // namespace

int run_classify(const Args& args) {
  if (!args.empty()) {
    std::fputs("usage: kelvora-dev classify < JSON lines\n", stderr);
    return 2;
  }
  const int status = for_each_json_line("classify", classify_line);
  std::fflush(stdout);
  return status;
}

}  // namespace kelvora::dev
