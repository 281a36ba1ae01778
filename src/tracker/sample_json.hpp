#pragma once
// The JSON form of samples as drain_samples answers it: members in the order
// ts, appId, appName, domain, section, title, idleSec, every member present,
// no spaces. Texts are written as valid UTF-8 (invalid sequences become
// U+FFFD), so the output is always valid JSON.
#include <deque>
#include <string>
#include <string_view>

#include "tracker/sample.hpp"

namespace kelvora::tracker {

// The JSON array of `samples`, in their order; "[]" when empty.
std::string samples_to_json(const std::deque<Sample>& samples);

// One sample's JSON object, appended to `out`.
void append_sample_json(std::string& out, const Sample& sample);

// `value` as a JSON number in its shortest round-trip form (laid out as
// common::js_number_text, exponent without "+"), with ".0" added
// to plain integral digits (12 -> "12.0"); "null" when it is not finite.
std::string format_idle_seconds(double value);

// `text` as a JSON string with the standard escapes, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kelvora::tracker
