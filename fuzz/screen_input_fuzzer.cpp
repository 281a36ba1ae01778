// The screens' inputs read from JSON text (as kelvora-dev screen reads
// them) and drawn: read_pairing_screen_input / read_linked_screen_input /
// read_state_totals, then renderPairingScreen / renderLinkedScreen.
// Properties: nothing throws; a reader gives a value or an error text, not
// both; the drawn view tree is writable as strict JSON (valid UTF-8), as
// kelvora-dev writes it with dump().
#include <cstdint>
#include <string>

#include "common/json.hpp"
#include "property_check.hpp"
#include "screens/browsers_card.hpp"
#include "screens/linked_screen.hpp"
#include "screens/pairing_screen.hpp"
#include "screens/screen_input_json.hpp"

using namespace kelvora;
using namespace kelvora::screens;

namespace {

void check_tree(const Json& tree, const char* which) {
  try {
    (void)tree.dump();
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string(which) + " tree not writable: " + e.what());
  }
}

template <typename T>
void check_parsed(const kelvora::common::Result<T>& p) {
  FUZZ_CHECK(p.ok() || !p.error().message.empty(), "a failure without a reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  const Json input = Json::parse(data, data + size, nullptr, false);
  if (input.is_discarded()) return 0;
  const auto pairing = read_pairing_screen_input(input);
  check_parsed(pairing);
  if (pairing) check_tree(renderPairingScreen(*pairing), "pairing");
  const auto linked = read_linked_screen_input(input);
  check_parsed(linked);
  if (linked) {
    check_tree(renderLinkedScreen(*linked), "linked");
    check_tree(renderLinkedScreen(*linked, browsers_card_for_any_platform), "linked, any platform");
  }
  check_parsed(read_state_totals(input));
  if (input.is_object()) {
    for (const char* key : {"totals", "session"}) {
      const auto it = input.find(key);
      if (it != input.end()) check_parsed(read_state_totals(*it));
    }
  }
  return 0;
}
