// The address parser on arbitrary text: parse_url, its serialisation and
// reduce_address, with the properties a tab address relies on:
//   - href() of a parsed URL parses again to the same record, and href() of
//     that record is the same text;
//   - href() and the host are printable ASCII (everything else is escaped or
//     converted to its ASCII form);
//   - reduce_address() agrees with the parsed record and does not change
//     when the address is given in its serialised form.
// The pieces the parser is built from are checked on the same bytes:
// IPv4 and IPv6 round trips, percent-encoding and domain_to_ascii
// (whose result is already in ASCII form, so converting it again changes
// nothing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "property_check.hpp"
#include "tracker/url/idna.hpp"
#include "tracker/url/ipv4.hpp"
#include "tracker/url/ipv6.hpp"
#include "tracker/url/parse_url.hpp"
#include "tracker/url/percent_encoding.hpp"
#include "tracker/url/reduce_address.hpp"

using namespace kelvora;
using namespace kelvora::tracker::url;
using kelvora::fuzz::hex;

namespace {

std::string describe(const Url& u) {
  std::string out =
      "scheme=" + hex(u.scheme) + " user=" + hex(u.username) + " pass=" + hex(u.password);
  out += " host=" + (u.host ? hex(*u.host) : std::string("<none>"));
  out += " port=" + (u.port ? std::to_string(*u.port) : std::string("<none>"));
  if (const auto* segs = std::get_if<PathSegments>(&u.path)) {
    out += " path=[";
    for (const auto& s : *segs) out += hex(s) + ",";
    out += "]";
  } else {
    out += " opaque=" + hex(std::get<std::string>(u.path));
  }
  out += " query=" + (u.query ? hex(*u.query) : std::string("<none>"));
  out += " fragment=" + (u.fragment ? hex(*u.fragment) : std::string("<none>"));
  return out;
}

bool same(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
         a.host == b.host && a.port == b.port && a.path == b.path && a.query == b.query &&
         a.fragment == b.fragment;
}

bool printable_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

void check_url(std::string_view input) {
  const auto url = parse_url(input);
  const auto reduced = tracker::reduce_address(input);
  if (!url) {
    FUZZ_CHECK(!reduced, "input " + hex(input));
    return;
  }
  const std::string href = url->href();
  (void)url->pathname();
  FUZZ_CHECK(printable_ascii(href), "input " + hex(input) + " href " + hex(href));
  if (url->host)
    FUZZ_CHECK(printable_ascii(*url->host), "input " + hex(input) + " " + describe(*url));
  if (url->is_special() && url->scheme != "file")
    FUZZ_CHECK(url->host && !url->host->empty(), "input " + hex(input) + " " + describe(*url));

  const auto again = parse_url(href);
  FUZZ_CHECK(again.has_value(), "input " + hex(input) + " href " + hex(href) + " does not parse");
  FUZZ_CHECK(same(*url, *again), "input " + hex(input) + "\n first  " + describe(*url) +
                                     "\n second " + describe(*again) + "\n href " + hex(href));
  FUZZ_CHECK(again->href() == href,
             "input " + hex(input) + " href " + hex(href) + " then " + hex(again->href()));

  const bool has_host = url->host && !url->host->empty();
  FUZZ_CHECK(reduced.has_value() == has_host, "input " + hex(input) + " " + describe(*url));
  if (reduced) {
    FUZZ_CHECK(!reduced->domain.empty(), "input " + hex(input));
    FUZZ_CHECK(reduced->domain == common::to_lower(*url->host), "input " + hex(input));
    FUZZ_CHECK(common::is_valid_utf8(reduced->section), "input " + hex(input));
    const auto reduced_again = tracker::reduce_address(href);
    FUZZ_CHECK(reduced_again && *reduced_again == *reduced,
               "input " + hex(input) + " href " + hex(href) + " reduce differs: " +
                   hex(reduced->domain) + "/" + hex(reduced->section) + " vs " +
                   (reduced_again ? hex(reduced_again->domain) + "/" + hex(reduced_again->section)
                                  : "<none>"));
  }
}

void check_components(std::string_view input) {
  // IPv4 and IPv6: the serialised address parses to the same address.
  if (const auto v4 = parse_ipv4(input)) {
    const std::string text = serialize_ipv4(*v4);
    const auto back = parse_ipv4(text);
    FUZZ_CHECK(back && *back == *v4, "ipv4 " + hex(input) + " -> " + text);
  }
  (void)ends_in_a_number(input);
  if (const auto v6 = parse_ipv6(input)) {
    const std::string text = serialize_ipv6(*v6);
    const auto back = parse_ipv6(text);
    FUZZ_CHECK(back && *back == *v6, "ipv6 " + hex(input) + " -> " + text);
  }

  // Percent-encoding is undone by percent-decoding, in every encode set.
  for (EncodeSet set : {EncodeSet::c0_control, EncodeSet::fragment, EncodeSet::query,
                        EncodeSet::special_query, EncodeSet::path, EncodeSet::userinfo}) {
    const std::string encoded = percent_encode(input, set);
    // "%" itself is not in any set, so only input without "%" round-trips exactly.
    if (input.find('%') == std::string_view::npos)
      FUZZ_CHECK(percent_decode(encoded) == input,
                 "percent set " + std::to_string(static_cast<int>(set)) + " " + hex(input));
  }
  (void)percent_decode(input);

  // domain_to_ascii: its result is in ASCII form already.
  if (common::is_valid_utf8(input)) {
    if (const auto ascii = domain_to_ascii(input)) {
      // ASCII input comes back lower-cased as it is (forbidden code points
      // are the host parser's to refuse); any other comes back as ASCII.
      for (unsigned char c : *ascii)
        FUZZ_CHECK(c < 0x80, "domain " + hex(input) + " -> " + hex(*ascii));
      const auto twice = domain_to_ascii(*ascii);
      FUZZ_CHECK(twice && *twice == *ascii, "domain " + hex(input) + " -> " + hex(*ascii) + " -> " +
                                                (twice ? hex(*twice) : "<none>"));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_url(input);
  check_components(input);
  return 0;
}
