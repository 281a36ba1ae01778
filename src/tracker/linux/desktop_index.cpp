#include "tracker/linux/desktop_index.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "common/unicode_text.hpp"
#include "common/utf8.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DESKTOP_SUFFIX = ".desktop";
constexpr std::uintmax_t MAX_FILE_SIZE = 1 << 20;  // real desktop files are a few KiB

std::string_view trim_ascii(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The escapes of string values: \s \n \t \r \\.
std::string unescape_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    switch (value[++i]) {
      case 's':
        out.push_back(' ');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        out.push_back('\\');
        out.push_back(value[i]);
    }
  }
  return common::sanitize_utf8(out);
}

struct RawEntry {
  std::string type;
  std::string startup_wm_class;
  bool hidden = false;
  std::unordered_map<std::string, std::string> names;  // "" for plain Name, else the locale
};

void take_key(RawEntry& raw, std::string_view key, std::string_view value) {
  if (key == "Type") {
    raw.type = std::string(value);
  } else if (key == "StartupWMClass") {
    raw.startup_wm_class = unescape_value(value);
  } else if (key == "Hidden") {
    raw.hidden = value == "true";
  } else if (key == "Name") {
    raw.names[""] = unescape_value(value);
  } else if (key.size() > 6 && key.substr(0, 5) == "Name[" && key.back() == ']') {
    raw.names[std::string(key.substr(5, key.size() - 6))] = unescape_value(value);
  }
}

RawEntry read_main_group(std::string_view text) {
  RawEntry raw;
  bool in_main = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim_ascii(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_main || equals == std::string_view::npos) continue;
    take_key(raw, trim_ascii(line.substr(0, equals)), trim_ascii(line.substr(equals + 1)));
  }
  return raw;
}

std::string localized_name(const RawEntry& raw, std::string_view messages_locale) {
  for (const std::string& variant : locale_variants(messages_locale)) {
    const auto hit = raw.names.find(variant);
    if (hit != raw.names.end() && !hit->second.empty()) return hit->second;
  }
  const auto plain = raw.names.find("");
  return plain == raw.names.end() ? std::string() : plain->second;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > MAX_FILE_SIZE) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "kde4/okular.desktop" under the folder -> "kde4-okular".
std::string desktop_id(const fs::path& folder, const fs::path& file) {
  std::string relative = file.lexically_relative(folder).generic_string();
  relative.resize(relative.size() - DESKTOP_SUFFIX.size());
  for (char& c : relative)
    if (c == '/') c = '-';
  return relative;
}

bool is_desktop_file(const fs::directory_entry& entry) {
  std::error_code error;
  const std::string name = entry.path().filename().string();
  return name.size() > DESKTOP_SUFFIX.size() && name.ends_with(DESKTOP_SUFFIX) &&
         entry.is_regular_file(error);
}

}  // namespace

std::vector<std::string> locale_variants(std::string_view locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string_view modifier;
  if (const size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at);  // with the "@"
    locale = locale.substr(0, at);
  }
  if (const size_t dot = locale.find('.'); dot != std::string_view::npos)
    locale = locale.substr(0, dot);
  std::string_view lang = locale;
  std::string_view country;
  if (const size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
    lang = locale.substr(0, underscore);
    country = locale.substr(underscore);  // with the "_"
  }
  std::vector<std::string> variants;
  const auto add = [&](std::string v) {
    if (!v.empty() && (variants.empty() || variants.back() != v)) variants.push_back(std::move(v));
  };
  if (!country.empty() && !modifier.empty())
    add(std::string(lang) + std::string(country) + std::string(modifier));
  if (!country.empty()) add(std::string(lang) + std::string(country));
  if (!modifier.empty()) add(std::string(lang) + std::string(modifier));
  add(std::string(lang));
  return variants;
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text,
                                                std::string_view messages_locale) {
  const RawEntry raw = read_main_group(text);
  if (raw.hidden) return DesktopEntry{"", "", "", true};
  if (raw.type != "Application") return std::nullopt;
  std::string name = localized_name(raw, messages_locale);
  if (name.empty()) return std::nullopt;
  return DesktopEntry{"", std::move(name), raw.startup_wm_class, false};
}

DesktopIndex DesktopIndex::scan(const std::vector<fs::path>& application_dirs,
                                std::string_view messages_locale) {
  DesktopIndex index;
  for (const fs::path& folder : application_dirs) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (!is_desktop_file(*it)) continue;
      const std::optional<std::string> text = read_small_file(it->path());
      if (!text) continue;
      std::optional<DesktopEntry> entry = parse_desktop_entry(*text, messages_locale);
      if (!entry) continue;
      entry->id = desktop_id(folder, it->path());
      index.add(std::move(*entry));
    }
  }
  return index;
}

void DesktopIndex::add(DesktopEntry entry) {
  const std::string id_key = common::to_lower(entry.id);
  if (by_id_.count(id_key) != 0) return;  // an earlier folder has this id
  const size_t position = entries_.size();
  by_id_.emplace(id_key, position);
  if (!entry.hidden && !entry.startup_wm_class.empty())
    by_wm_class_.emplace(common::to_lower(entry.startup_wm_class), position);
  entries_.push_back(std::move(entry));
}

const DesktopEntry* DesktopIndex::by_id(std::string_view id) const {
  const auto hit = by_id_.find(common::to_lower(id));
  if (hit == by_id_.end() || entries_[hit->second].hidden) return nullptr;
  return &entries_[hit->second];
}

const DesktopEntry* DesktopIndex::by_wm_class(std::string_view wm_class) const {
  const auto hit = by_wm_class_.find(common::to_lower(wm_class));
  return hit == by_wm_class_.end() ? nullptr : &entries_[hit->second];
}

}  // namespace kelvora::tracker::linux_desktop
