#pragma once
// The tray icon with its menu of exactly "Open Kelvora" and "Quit". Each
// platform has its own (shell/linux/sni_tray.cpp: a StatusNotifierItem over
// D-Bus); the rest of the program sees only this interface.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace kelvora::shell {

struct TrayActions {
  std::function<void()> open;  // "Open Kelvora"
  std::function<void()> quit;  // "Quit"
  // host_present() changed (a tray host took the item, or went); may be empty.
  std::function<void()> host_changed = nullptr;
};

// The texts of the menu, in order.
inline constexpr const char* TRAY_OPEN_LABEL = "Open Kelvora";
inline constexpr const char* TRAY_QUIT_LABEL = "Quit";

class Tray {
 public:
  virtual ~Tray() = default;
  // Whether a tray host shows the item now. The item shows itself whenever
  // one appears.
  virtual bool host_present() const = 0;
  // The activation token the tray host handed over for the click being
  // handled (empty when it gave none), taken once.
  virtual std::string take_activation_token() { return {}; }
};

// The tray of the platform this program was built for, or what could not be
// created. Called on the thread that runs the main loop; the actions run
// there.
common::Result<std::unique_ptr<Tray>> make_platform_tray(TrayActions actions);

// The tray's icon by name in the hicolor theme, at each size trays ask for
// (icons/tray/), so that hosts that load it by name draw it sharp at any
// scale: light-rimmed, it reads on dark bars as on light ones.
inline constexpr const char* TRAY_ICON_NAME = "app.kelvora.desktop-tray";

// The icon theme folder (the one holding hicolor/) that has the tray's icon,
// for the program at `program`: icons/ beside it (a build tree), else the
// installed share/icons/ of its prefix; none when neither has it.
std::optional<std::string> find_tray_icon_theme(const std::filesystem::path& program);

// Writes the embedded icon where a tray library can read it (a folder only
// this user may write: $XDG_RUNTIME_DIR/kelvora, else a private folder under
// the temporary directory) and returns its path; none when the build has no
// icon or it cannot be written.
std::optional<std::string> write_tray_icon();

}  // namespace kelvora::shell
