#pragma once
// ISO-8601 times on the wire to and from the backend.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::common {

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC for epoch milliseconds (negative allowed).
std::string format_iso_utc_ms(int64_t epoch_ms);

// Epoch milliseconds of an ISO-8601 date-time such as the backend writes:
// "2026-12-22T01:02:03Z", "...03.123Z", "...03.123456+00:00", "...03+02:00",
// also with a blank instead of "T". Fractions below a millisecond are dropped.
// Nothing for any other text.
std::optional<int64_t> parse_iso_ms(std::string_view text);

// Epoch milliseconds of an HTTP Date header's IMF-fixdate,
// "Sun, 06 Nov 1994 08:49:37 GMT"; nothing for any other text.
std::optional<int64_t> parse_http_date_ms(std::string_view text);
// The IMF-fixdate of epoch milliseconds (the fraction dropped).
std::string format_http_date(int64_t epoch_ms);

}  // namespace kelvora::common
