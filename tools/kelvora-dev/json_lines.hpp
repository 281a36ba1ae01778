#pragma once
// A subcommand's stdin read as JSON lines: one object a line, blank lines skipped.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace kelvora::dev {

// Returns the reason a line is bad, or none when it was handled.
using JsonLineHandler = std::function<std::optional<std::string>(const Json& object)>;

// Feeds each line's object to `handle`, in order. The first line that is no
// JSON object, or that `handle` rejects, is reported on stderr as
// "kelvora-dev COMMAND: line N: REASON" and ends the reading: returns 1.
// Returns 0 when every line was handled.
int for_each_json_line(std::string_view command, const JsonLineHandler& handle);

// The member `key` of `object` as text into `out`; none when it is null or
// absent. False (and `out` untouched) when it holds anything else.
bool read_optional_text(const Json& object, const char* key, std::optional<std::string>& out);

}  // namespace kelvora::dev
