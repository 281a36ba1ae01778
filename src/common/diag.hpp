#pragma once
// The lines the program writes on standard error, each "kelvora: <category>:
// <level>: <text>". Errors, warnings and notices are always written; traces
// (level debug) only for the categories that KELVORA_DEBUG names when the
// process starts ("atspi,wayland,link", or "all"), and a trace that is off
// builds no text: its text is made by a function called only when it is on.
// No line ever carries a token, a code, a key, a site, an address or a
// window title.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kelvora::common {

enum class DiagLevel { error, warning, info, debug };

// What a line is about. The names of the switch are those of diag_category_name().
enum class DiagCategory : uint8_t {
  program,  // the process as a whole: its start, its end, the switch itself
  atspi,    // the accessibility bus and the browsers' address fields
  wayland,  // the Wayland sources
  x11,      // the X11 sources
  gnome,    // GNOME Shell's extension and Mutter's idle monitor
  kwin,     // the KWin script
  sampler,  // the desktop sources chosen and what the sampler cannot see
  link,     // the backend client: requests, the sign-in session
  store,    // where the device id and the sign-in session are kept
  journal,  // the timeline journal
  engine,   // the engine thread: controller, recorder, host commands
  window,   // the window process and its channel
  tray,     // the tray item and its host
};
inline constexpr int DIAG_CATEGORY_COUNT = static_cast<int>(DiagCategory::tray) + 1;

// A set of categories, one bit each.
using DiagCategories = uint32_t;
constexpr DiagCategories diag_bit(DiagCategory category) {
  return DiagCategories{1} << static_cast<int>(category);
}
inline constexpr DiagCategories ALL_DIAG_CATEGORIES =
    (DiagCategories{1} << DIAG_CATEGORY_COUNT) - 1;

std::string_view diag_category_name(DiagCategory category);

// The categories a KELVORA_DEBUG value names: names separated by commas
// (spaces around them ignored), "all" for every one. Names it does not know
// go to `unknown` (comma-separated), when given.
DiagCategories parse_diag_categories(std::string_view text, std::string* unknown = nullptr);

// Writes one line; `text` may be empty.
void diag(DiagLevel level, DiagCategory category, std::string_view text);

inline void diag_error(DiagCategory category, std::string_view text) {
  diag(DiagLevel::error, category, text);
}
inline void diag_warning(DiagCategory category, std::string_view text) {
  diag(DiagLevel::warning, category, text);
}
inline void diag_info(DiagCategory category, std::string_view text) {
  diag(DiagLevel::info, category, text);
}

namespace diag_detail {
// Constant-initialised, so it is there before any other initialisation runs.
inline std::atomic<DiagCategories> traced{0};
}  // namespace diag_detail

// The categories traced: those of KELVORA_DEBUG, read once as the process
// starts; set_traced_categories replaces them (the tests). Asking costs one
// relaxed load.
inline DiagCategories traced_categories() {
  return diag_detail::traced.load(std::memory_order_relaxed);
}
inline void set_traced_categories(DiagCategories categories) {
  diag_detail::traced.store(categories, std::memory_order_relaxed);
}
inline bool tracing(DiagCategory category) {
  return (traced_categories() & diag_bit(category)) != 0;
}

// A trace: `make_text()` (returning a string) runs only when `category` is traced.
template <typename MakeText>
void trace(DiagCategory category, MakeText&& make_text) {
  static_assert(std::is_invocable_v<MakeText&>, "trace takes a function that makes its text");
  if (tracing(category)) diag(DiagLevel::debug, category, make_text());
}

}  // namespace kelvora::common
