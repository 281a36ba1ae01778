// Samples on their way from the sampler to the engine: samples_to_json
// writes them (texts as X11 and the address reducer gave them, possibly
// invalid UTF-8), the command table's drain_samples parses that text, and
// read_samples reads the elements back. Properties: the written text is
// always JSON; every sample comes back, with its texts made valid UTF-8,
// its ts, and its idle seconds exactly (format_idle_seconds round-trips).
// The same input is also read as an arbitrary drain_samples answer. And
// the engine's drain in process (take_sample_records, no JSON) hands over
// exactly what that JSON path reads back, element for element.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "common/utf8.hpp"
#include "property_check.hpp"
#include "shell/commands.hpp"
#include "tracker/sample.hpp"
#include "tracker/sample_json.hpp"
#include "tracker/tracker.hpp"

using namespace kelvora;
using kelvora::fuzz::hex;

namespace {

std::optional<std::string> maybe_text(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return std::nullopt;
  return in.ConsumeRandomLengthString(48);
}

// Equal, with NOT_A_NUMBER equal to NOT_A_NUMBER (an unknown idle time on both sides).
bool same_sample(const tracker::Sample& a, const tracker::Sample& b) {
  const bool same_idle = (std::isnan(a.idleSec) && std::isnan(b.idleSec)) || a.idleSec == b.idleSec;
  return same_idle && a.ts == b.ts && a.appId == b.appId && a.appName == b.appName &&
         a.domain == b.domain && a.section == b.section && a.title == b.title;
}

double idle_value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return static_cast<double>(in.ConsumeIntegralInRange<int64_t>(0, 100000)) / 1000.0;
    case 2: {
      double d;
      uint64_t bits = in.ConsumeIntegral<uint64_t>();
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    default: {
      static constexpr double SPECIAL[] = {
          0.0, -0.0, 1e21, 1e-7, 5e-324, 1.7976931348623157e308, HUGE_VAL, -HUGE_VAL, NAN};
      return SPECIAL[in.ConsumeIntegralInRange<size_t>(0, 8)];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;
  // 1. The raw bytes as an answer of drain_samples.
  {
    const Json answer = Json::parse(data, data + size, nullptr, false);
    if (!answer.is_discarded()) {
      const auto read = tracker::read_samples(answer);
      FUZZ_CHECK(read.has_value() == answer.is_array(), "array or not");
      if (read) FUZZ_CHECK(read->samples.size() + read->skipped == answer.size(), "samples lost");
    }
  }

  // 2. Samples made from the input, through the whole path.
  FuzzedDataProvider in(data, size);
  std::deque<tracker::Sample> samples;
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    tracker::Sample s;
    s.ts = in.ConsumeBool() ? 1'700'000'000'000 + in.ConsumeIntegralInRange<uint64_t>(0, 1u << 30)
                            : in.ConsumeIntegral<uint64_t>();
    s.appId = in.ConsumeRandomLengthString(48);
    s.appName = in.ConsumeRandomLengthString(48);
    s.domain = maybe_text(in);
    if (s.domain) s.section = in.ConsumeRandomLengthString(24);
    s.title = maybe_text(in);
    s.idleSec = idle_value(in);
    samples.push_back(std::move(s));
  }
  const std::string text = tracker::samples_to_json(samples);
  const Json strict = Json::parse(text, nullptr, false);
  FUZZ_CHECK(!strict.is_discarded(), "samples_to_json wrote no JSON: " + hex(text));

  shell::CommandTargets targets;
  targets.drain_samples = [&text] { return text; };
  shell::CommandTable table(targets);
  const common::HostReply reply = table.dispatch("drain_samples", Json::object());
  FUZZ_CHECK(reply.ok() && reply.value.is_array(), "drain_samples refused");
  const auto read = tracker::read_samples(reply.value);
  FUZZ_CHECK(read.has_value(), "drained answer not read");
  // A ts above the int64 range is skipped by the reader; every other sample comes back.
  size_t expected = 0;
  for (const auto& s : samples) expected += s.ts <= static_cast<uint64_t>(INT64_MAX);
  FUZZ_CHECK(read->samples.size() == expected, "samples " + std::to_string(read->samples.size()) +
                                                   " of " + std::to_string(expected) + ": " + text);
  size_t k = 0;
  for (const auto& s : samples) {
    if (s.ts > static_cast<uint64_t>(INT64_MAX)) continue;
    const tracker::Sample& d = read->samples[k++];
    FUZZ_CHECK(d.ts == s.ts, "ts " + std::to_string(s.ts));
    FUZZ_CHECK(d.appId == common::sanitize_utf8(s.appId),
               "appId " + hex(s.appId) + " -> " + hex(d.appId));
    FUZZ_CHECK(d.appName == common::sanitize_utf8(s.appName), "appName " + hex(s.appName));
    FUZZ_CHECK(d.domain.has_value() == s.domain.has_value(), "domain presence");
    if (s.domain)
      FUZZ_CHECK(*d.domain == common::sanitize_utf8(*s.domain), "domain " + hex(*s.domain));
    FUZZ_CHECK(d.section.has_value() == s.section.has_value(), "section presence");
    if (s.section)
      FUZZ_CHECK(*d.section == common::sanitize_utf8(*s.section), "section " + hex(*s.section));
    FUZZ_CHECK(d.title.has_value() == s.title.has_value(), "title presence");
    if (s.title) FUZZ_CHECK(*d.title == common::sanitize_utf8(*s.title), "title " + hex(*s.title));
    if (std::isfinite(s.idleSec)) {
      // -0 is written as 0.
      FUZZ_CHECK(d.idleSec == s.idleSec, "idle " + std::to_string(s.idleSec) + " written " +
                                             tracker::format_idle_seconds(s.idleSec));
    } else {
      FUZZ_CHECK(std::isnan(d.idleSec), "a non-finite idle came back as a number");
    }
  }

  // 3. The same samples through the engine's drain in process.
  tracker::SampleBuffer buffer;
  for (const auto& s : samples) buffer.append(s);
  const tracker::ReadSamples records = tracker::take_sample_records(buffer);
  FUZZ_CHECK(buffer.size() == 0, "records left in the buffer");
  FUZZ_CHECK(records.skipped == read->skipped && records.samples.size() == read->samples.size(),
             "records " + std::to_string(records.samples.size()) + " of " +
                 std::to_string(read->samples.size()));
  for (size_t i = 0; i < records.samples.size(); ++i)
    FUZZ_CHECK(same_sample(records.samples[i], read->samples[i]),
               "record " + std::to_string(i) + " differs from its JSON form: " + text);
  return 0;
}
