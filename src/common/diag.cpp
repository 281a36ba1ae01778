#include "common/diag.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace kelvora::common {
namespace {

constexpr std::array<std::string_view, DIAG_CATEGORY_COUNT> CATEGORY_NAMES = {
    "program", "atspi", "wayland", "x11",    "gnome",  "kwin", "sampler",
    "link",    "store", "journal", "engine", "window", "tray"};

constexpr std::string_view LEVEL_NAMES[] = {"error", "warning", "info", "debug"};

constexpr std::string_view PREFIX = "kelvora: ";
constexpr const char* SWITCH = "KELVORA_DEBUG";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void write_line(const std::string& line) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The switch's categories; a name it does not know is said once, here.
DiagCategories categories_from_environment() {
  const char* value = std::getenv(SWITCH);
  if (value == nullptr) return 0;
  std::string unknown;
  const DiagCategories categories = parse_diag_categories(value, &unknown);
  if (!unknown.empty()) {
    std::string known;
    for (std::string_view name : CATEGORY_NAMES)
      known += (known.empty() ? "" : ",") + std::string(name);
    diag_warning(DiagCategory::program, std::string(SWITCH) + " names no category " + unknown +
                                            " (known: all," + known + ")");
  }
  return categories;
}

// The switch is read as the process starts, so that a misspelt name is said
// at once, before any trace is asked for.
[[maybe_unused]] const bool READ_AT_START =
    (set_traced_categories(categories_from_environment()), true);

}  // namespace

std::string_view diag_category_name(DiagCategory category) {
  return CATEGORY_NAMES[static_cast<std::size_t>(category)];
}

DiagCategories parse_diag_categories(std::string_view text, std::string* unknown) {
  DiagCategories categories = 0;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view name = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (name.empty()) continue;
    if (name == "all") {
      categories = ALL_DIAG_CATEGORIES;
      continue;
    }
    bool known = false;
    for (int i = 0; i < DIAG_CATEGORY_COUNT; ++i) {
      if (CATEGORY_NAMES[static_cast<std::size_t>(i)] != name) continue;
      categories |= diag_bit(static_cast<DiagCategory>(i));
      known = true;
    }
    if (!known && unknown != nullptr) {
      if (!unknown->empty()) *unknown += ',';
      *unknown += name;
    }
  }
  return categories;
}

void diag(DiagLevel level, DiagCategory category, std::string_view text) {
  std::string line(PREFIX);
  line += diag_category_name(category);
  line += ": ";
  line += LEVEL_NAMES[static_cast<std::size_t>(level)];
  if (!text.empty()) {
    line += ": ";
    line += text;
  }
  line += '\n';
  write_line(line);
}

}  // namespace kelvora::common
