#pragma once
// The JSON form of samples as drain_samples answers it: members in the order
// ts, appId, appName, domain, section, title, idleSec, every member present,
// no spaces. Texts are written as valid UTF-8 (invalid sequences become
// U+FFFD), so the output is always valid JSON.
//
// Read back by the same rules, and forgiving per element: an answer that is
// not an array is no list of samples; an element without a usable `ts` is
// skipped; a member of the wrong type reads as absent.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "tracker/sample.hpp"

namespace kelvora::tracker {

struct ReadSamples {
  std::vector<Sample> samples;  // in the answer's order
  std::size_t skipped = 0;      // elements that were not samples
};

// The JSON array of `samples`, in their order; "[]" when empty.
std::string samples_to_json(const std::deque<Sample>& samples);

// One sample's JSON object, appended to `out`.
void append_sample_json(std::string& out, const Sample& sample);

// None when `answer` is not a JSON array.
std::optional<ReadSamples> read_samples(const Json& answer);

// One element, or none when it is not an object with a `ts` that is an
// integer from 0 to INT64_MAX (so that it is also a signed epoch time).
// appId and appName that are not texts read as "", domain, section and
// title as none, and an idleSec that is not a finite number as NOT_A_NUMBER (unknown,
// written back as null).
std::optional<Sample> read_sample(const Json& element);

// `sample` as its JSON form reads back, without the JSON in between: none
// when its ts is past INT64_MAX, texts made valid UTF-8, an idleSec that is
// not finite NOT_A_NUMBER. The engine takes the sampler's samples in process this way.
std::optional<Sample> as_read_back(Sample sample);

// `value` as a JSON number in its shortest round-trip form (laid out as
// common::js_number_text, exponent without "+"), with ".0" added
// to plain integral digits (12 -> "12.0"); "null" when it is not finite.
std::string format_idle_seconds(double value);

// `text` as a JSON string with the standard escapes, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kelvora::tracker
