// merge: JSON lines {ts, state}, each folded into the timeline in order; after
// the last line the merged segments as one JSON array.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "json_lines.hpp"
#include "session/timeline.hpp"

namespace kelvora::dev {
namespace {

std::optional<int64_t> read_ts(const Json& line) {
  const auto ts = line.find("ts");
  if (ts == line.end() || !ts->is_number_integer()) return std::nullopt;
  if (ts->is_number_unsigned() &&
      ts->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  return ts->get<int64_t>();
}

Json segments_json(const std::vector<session::Segment>& segments) {
  Json out = Json::array();
  for (const session::Segment& s : segments)
    out.push_back(
        {{"startTs", s.startTs}, {"endTs", s.endTs}, {"state", session::state_text(s.state)}});
  return out;
}

}  // namespace

int run_merge(const Args& args) {
  if (!args.empty()) {
    std::fputs("usage: kelvora-dev merge < JSON lines\n", stderr);
    return 2;
  }
  std::vector<session::Segment> timeline;
  const int status =
      for_each_json_line("merge", [&timeline](const Json& line) -> std::optional<std::string> {
        const std::optional<int64_t> ts = read_ts(line);
        if (!ts) return "ts must be a 64-bit integer";
        const auto state = line.find("state");
        if (state == line.end() || !state->is_string()) return "state must be a string";
        const auto parsed = session::activity_state_from_text(state->get<std::string>());
        if (!parsed) return "state must be work, distract, neutral, unknown or idle";
        timeline = session::mergeSample(timeline, {*ts, *parsed});
        return std::nullopt;
      });
  if (status != 0) return status;
  const std::string text = segments_json(timeline).dump();
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace kelvora::dev
