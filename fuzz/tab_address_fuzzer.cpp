// The front tab's address as a browser hands it over: the standard output
// and error of the script runner (macOS), or the address an accessibility
// tree's document or address field holds (Linux, AT-SPI), both any text the
// browser chooses, through the probe that turns them into a sample's site.
// Input: a byte of flags (bit 0: the script ran to a good end; bit 1: the
// AT-SPI source; bits 2-3: its reading's kind), then the front
// application's identifier, the address or standard output, and the
// standard error, separated by NUL.
// Properties: a site comes only from an address read, and is what
// reduce_address makes of the text once repaired and trimmed (a non-empty
// lower-case domain, valid UTF-8) but for a browser's own page; a refusal
// (only the script runner's) leaves the browser alone for the back-off
// time, and a reading is reused for the reuse time, neither
// asking the browser again; an application the source cannot ask is never
// asked; the script names only a browser it knows, inside one string
// literal.
#include <cstdint>
#include <string>
#include <vector>

#include "common/timings.hpp"
#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "property_check.hpp"
#include "tracker/browser_script.hpp"
#include "tracker/linux/atspi/atspi_address_source.hpp"
#include "tracker/linux/atspi/browser_address_reader.hpp"
#include "tracker/script_address_source.hpp"
#include "tracker/tab_probe.hpp"
#include "tracker/url/reduce_address.hpp"
#include "unit/tracker/fake_sources.hpp"

using namespace kelvora;
using namespace kelvora::tracker;
using kelvora::fuzz::fields_of;
using kelvora::fuzz::hex;

namespace {

struct Answer {
  bool succeeded = false;
  std::string output;
  std::string error;
  int asked = 0;
};

class CannedScripts final : public ScriptRunner {
 public:
  explicit CannedScripts(Answer& answer) : answer_(answer) {}
  std::optional<ScriptRun> run_script(const std::string&) override {
    ++answer_.asked;
    return ScriptRun{answer_.succeeded, answer_.output, answer_.error};
  }

 private:
  Answer& answer_;
};

// The accessibility bus's reading, as the Linux source hands it on.
class CannedTree final : public TabAddressSource {
 public:
  CannedTree(Answer& answer, linux_desktop::BrowserReading::Kind kind)
      : answer_(answer), kind_(kind) {}
  bool can_ask(std::string_view identifier) override { return atspi_.can_ask(identifier); }
  std::optional<AddressReading> read_address(const ForegroundApp&) override {
    ++answer_.asked;
    return linux_desktop::address_reading_of({kind_, answer_.output});
  }

 private:
  Answer& answer_;
  linux_desktop::BrowserReading::Kind kind_;
  linux_desktop::AtspiAddressSource atspi_;
};

void check_script(const std::string& identifier) {
  const std::optional<std::string> script = browser_script(identifier);
  if (!script) return;
  const std::string key = common::to_lower(identifier);
  bool known = false;
  for (std::string_view b : ACTIVE_TAB_BROWSERS) known = known || b == key;
  for (std::string_view b : CURRENT_TAB_BROWSERS) known = known || b == key;
  FUZZ_CHECK(known, "a script for " + hex(identifier));
  FUZZ_CHECK(identifier.find_first_of("\"\\\n\r") == std::string::npos &&
                 script->find("\"" + identifier + "\"") != std::string::npos,
             "identifier not one string literal: " + hex(identifier));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const uint8_t flags = data[0];
  const std::vector<std::string> f =
      fields_of(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 3);
  Answer answer{(flags & 1) != 0, f[1], f[2]};
  const bool tree = (flags & 2) != 0;
  const auto kind = static_cast<linux_desktop::BrowserReading::Kind>((flags >> 2) & 3);

  check_script(f[0]);

  std::unique_ptr<TabAddressSource> source;
  if (tree)
    source = std::make_unique<CannedTree>(answer, kind);
  else
    source = std::make_unique<ScriptAddressSource>(std::make_shared<CannedScripts>(answer));
  tracker::testing::FakeLog log;
  tracker::testing::FakeClock clock(log);
  DeniedUntil denied;
  std::optional<LastProbe> last;
  const ForegroundApp front{f[0], "Browser", 4242};

  const std::optional<TabAddress> site = probe_tab_address(front, denied, last, *source, clock);
  const bool asked = source->can_ask(f[0]);
  FUZZ_CHECK(answer.asked == (asked ? 1 : 0), "asked " + std::to_string(answer.asked));
  if (!asked) {
    FUZZ_CHECK(!site && denied.empty() && !last, "an application it cannot ask: " + hex(f[0]));
    return 0;
  }

  // Over the accessibility bus nothing is refused, and a browser's own page
  // is no address.
  const bool read = tree ? kind == linux_desktop::BrowserReading::Kind::address &&
                               !linux_desktop::is_browser_page(answer.output)
                         : answer.succeeded;
  const bool refused = !tree && !answer.succeeded &&
                       common::sanitize_utf8(answer.error).find("-1743") != std::string::npos;
  const std::optional<TabAddress> expected =
      read ? reduce_address(common::trim_white_space(common::sanitize_utf8(answer.output)))
           : std::nullopt;
  FUZZ_CHECK(site == expected, "site of " + hex(answer.output));
  if (site) {
    FUZZ_CHECK(!site->domain.empty() && common::is_valid_utf8(site->domain) &&
                   common::to_lower(site->domain) == site->domain,
               "domain " + hex(site->domain));
    FUZZ_CHECK(common::is_valid_utf8(site->section), "section " + hex(site->section));
  }
  FUZZ_CHECK(denied.empty() == !refused, "refusal of " + hex(answer.error));

  // Soon after: reused, or left alone after a refusal; the browser is not asked.
  clock.advance(common::PROBE_REUSE - std::chrono::milliseconds(1));
  const std::optional<TabAddress> soon = probe_tab_address(front, denied, last, *source, clock);
  FUZZ_CHECK(answer.asked == 1 && soon == site, "asked again within the reuse time");
  if (refused) {
    clock.advance(common::DENIAL_BACKOFF - common::PROBE_REUSE);
    (void)probe_tab_address(front, denied, last, *source, clock);
    FUZZ_CHECK(answer.asked == 1, "asked again within the back-off");
    clock.advance(std::chrono::milliseconds(2));
    (void)probe_tab_address(front, denied, last, *source, clock);
    FUZZ_CHECK(answer.asked == 2, "not asked after the back-off");
  }
  return 0;
}
