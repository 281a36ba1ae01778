// Desktop files as the tracker reads them (any bytes: the files belong to
// other packages and users), and the lookup of a window's application.
// Input: the first line is the messages locale, the rest one desktop file;
// the file is also put with two fixed ones into a folder that
// DesktopIndex::scan reads, and a window identity made from its own
// StartupWMClass and Name is looked up.
// Properties: parse_desktop_entry gives a non-empty valid UTF-8 name for an
// application (or a hidden entry); locale variants are non-empty and
// distinct; identify_application finds the entry by its StartupWMClass and
// by its desktop-file id, and the name and identifier it gives are valid
// UTF-8.
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "fixed_applications.hpp"
#include "property_check.hpp"
#include "tracker/linux/desktop_index.hpp"
#include "tracker/linux/window_identity.hpp"

using namespace kelvora;
using namespace kelvora::tracker::linux_desktop;
using kelvora::fuzz::hex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view locale = newline == std::string_view::npos
                                      ? std::string_view()
                                      : input.substr(0, std::min<size_t>(newline, 64));
  const std::string_view text =
      newline == std::string_view::npos ? input : input.substr(newline + 1);

  const auto variants = locale_variants(locale);
  std::set<std::string> distinct(variants.begin(), variants.end());
  FUZZ_CHECK(distinct.size() == variants.size(), "repeated locale variant for " + hex(locale));
  for (const auto& v : variants) FUZZ_CHECK(!v.empty(), "empty locale variant for " + hex(locale));

  const auto entry = parse_desktop_entry(text, locale);
  if (entry && !entry->hidden) {
    FUZZ_CHECK(!entry->name.empty(), "application without a name");
    FUZZ_CHECK(common::is_valid_utf8(entry->name), "name not UTF-8: " + hex(entry->name));
    FUZZ_CHECK(common::is_valid_utf8(entry->startup_wm_class),
               "class not UTF-8: " + hex(entry->startup_wm_class));
  }

  // The same file in a folder of applications.
  {
    std::ofstream out(kelvora::fuzz::fixed_applications() / "fuzzed.desktop",
                      std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const DesktopIndex index = DesktopIndex::scan({kelvora::fuzz::fixed_applications()}, locale);
  FUZZ_CHECK(index.by_id("firefox") != nullptr && index.by_id("sub-other") != nullptr,
             "fixed entries lost");
  if (entry && !entry->hidden) {
    const DesktopEntry* by_id = index.by_id("fuzzed");
    FUZZ_CHECK(by_id != nullptr && by_id->name == entry->name, "fuzzed entry not found by id");
    // A window that carries the file's StartupWMClass (as X11 texts are:
    // sanitised, cut at the first NUL).
    std::string wm_class = entry->startup_wm_class.substr(0, entry->startup_wm_class.find('\0'));
    if (!wm_class.empty() && common::to_lower(wm_class) != "firefox") {
      const tracker::ForegroundApp app = identify_application({.wm_class = wm_class}, index);
      FUZZ_CHECK(app.name.has_value() && common::is_valid_utf8(*app.name),
                 "no name for " + hex(wm_class));
      FUZZ_CHECK(app.identifier.has_value() && common::is_valid_utf8(*app.identifier),
                 "no identifier");
      if (wm_class == entry->startup_wm_class && index.by_wm_class(wm_class) != nullptr)
        FUZZ_CHECK(*app.name == index.by_wm_class(wm_class)->name,
                   "wrong application for " + hex(wm_class));
    }
  }
  const std::string x11_text = common::sanitize_utf8(locale.substr(0, locale.find('\0')));
  const tracker::ForegroundApp app = identify_application(
      {.gtk_application_id = x11_text, .wm_instance = x11_text, .wm_class = x11_text}, index);
  if (app.name) FUZZ_CHECK(common::is_valid_utf8(*app.name), "name");
  return 0;
}
