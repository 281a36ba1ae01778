#pragma once
// The installed applications' desktop files (XDG Desktop Entry), indexed once
// by desktop-file id and by StartupWMClass, so that a window's WM_CLASS or
// GTK application id finds its application's localised name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvora::tracker::linux_desktop {

struct DesktopEntry {
  std::string id;                // file name without ".desktop"; sub-folders joined by "-"
  std::string name;              // Name in the best matching locale; valid UTF-8
  std::string startup_wm_class;  // may be empty
  bool hidden = false;           // Hidden=true: deleted, but still shadows later folders
};

// Parses the [Desktop Entry] group of one file. None unless it is an
// application with a name (or is hidden). `id` is left empty.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text,
                                                std::string_view messages_locale);

// The Name[...] keys to try for a locale such as "de_DE.UTF-8@euro", best
// first: de_DE@euro, de_DE, de@euro, de. Empty for "C", "POSIX" or "".
std::vector<std::string> locale_variants(std::string_view messages_locale);

class DesktopIndex {
 public:
  // Reads every *.desktop under `application_dirs` (earlier folders win for
  // the same id). Unreadable folders and files are skipped.
  static DesktopIndex scan(const std::vector<std::filesystem::path>& application_dirs,
                           std::string_view messages_locale);

  // Both compare case-insensitively; hidden entries are never found.
  const DesktopEntry* by_id(std::string_view id) const;
  const DesktopEntry* by_wm_class(std::string_view wm_class) const;

  size_t size() const { return entries_.size(); }

 private:
  void add(DesktopEntry entry);

  std::vector<DesktopEntry> entries_;
  std::unordered_map<std::string, size_t> by_id_;
  std::unordered_map<std::string, size_t> by_wm_class_;
};

}  // namespace kelvora::tracker::linux_desktop
