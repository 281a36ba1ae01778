#include "tracker/linux/x11_platform.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "tracker/linux/desktop_index.hpp"
#include "tracker/linux/posix_clock.hpp"
#include "tracker/linux/x11_connection.hpp"
#include "tracker/linux/x11_errors.hpp"

namespace kelvora::tracker::linux_x11 {
namespace {

// How long to wait after a failed or lost connection before trying again.
constexpr std::chrono::seconds RECONNECT_INTERVAL{5};

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::filesystem::path> application_dirs_from(const std::string& data_home,
                                                         const std::string& home,
                                                         const std::string& data_dirs) {
  std::vector<std::filesystem::path> dirs;
  const auto add = [&](const std::filesystem::path& base) {
    if (base.is_absolute()) dirs.push_back(base / "applications");  // relative ones are invalid
  };
  if (!data_home.empty()) {
    add(data_home);
  } else if (!home.empty()) {
    add(std::filesystem::path(home) / ".local" / "share");
  }
  std::string_view rest = data_dirs.empty() ? "/usr/local/share:/usr/share" : data_dirs;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    if (!one.empty()) add(std::filesystem::path(one));
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return dirs;
}

class X11Platform final : public SamplerPlatform {
 public:
  explicit X11Platform(X11Settings settings) : settings_(std::move(settings)) {
    install_x_error_handler();
  }

  std::optional<ForegroundApp> frontmost_app() override {
    X11Connection* x = connection();
    if (!x) return std::nullopt;
    const std::optional<unsigned long> window = x->active_window();
    if (!window) return std::nullopt;
    const std::optional<WindowIdentity> identity = x->window_identity(*window);
    if (!identity) return std::nullopt;  // it vanished between the two questions
    return identify_application(*identity, desktop_index());
  }

  std::optional<ScriptRun> run_script(const std::string&) override { return std::nullopt; }

  double idle_seconds() override {
    X11Connection* x = connection();
    return x ? x->idle_seconds().value_or(0.0) : 0.0;
  }

  WallTime wall_now() override { return posix_wall_now(); }
  MonotonicTime monotonic_now() override { return posix_monotonic_now(); }
  std::chrono::nanoseconds sleep_for(std::chrono::nanoseconds duration) override {
    return posix_sleep_for(duration);
  }

 private:
  X11Connection* connection() {
    if (connection_ && connection_->broken()) {
      connection_.reset();
      last_attempt_ = posix_monotonic_now();
    }
    if (connection_) return connection_.get();
    const MonotonicTime now = posix_monotonic_now();
    if (last_attempt_ && now - *last_attempt_ < RECONNECT_INTERVAL) return nullptr;
    last_attempt_ = now;
    connection_ = X11Connection::open(settings_.display_name);
    return connection_.get();
  }

  // Built on first use, on the sampler thread, and kept for its life.
  const DesktopIndex& desktop_index() {
    if (!desktop_index_)
      desktop_index_ = DesktopIndex::scan(settings_.application_dirs, settings_.messages_locale);
    return *desktop_index_;
  }

  X11Settings settings_;
  std::unique_ptr<X11Connection> connection_;
  std::optional<MonotonicTime> last_attempt_;
  std::optional<DesktopIndex> desktop_index_;
};

}  // namespace

X11Settings settings_from_environment() {
  X11Settings settings;
  settings.display_name = environment("DISPLAY");
  settings.application_dirs = application_dirs_from(
      environment("XDG_DATA_HOME"), environment("HOME"), environment("XDG_DATA_DIRS"));
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    settings.messages_locale = environment(name);
    if (!settings.messages_locale.empty()) break;
  }
  return settings;
}

std::shared_ptr<SamplerPlatform> make_x11_platform() {
  return make_x11_platform_for(settings_from_environment());
}

std::shared_ptr<SamplerPlatform> make_x11_platform_for(X11Settings settings) {
  return std::make_shared<X11Platform>(std::move(settings));
}

std::optional<std::string> display_problem(const X11Settings& settings) {
  if (settings.display_name.empty()) return "DISPLAY is not set; sampling needs an X display";
  if (!X11Connection::open(settings.display_name))
    return "cannot open the X display \"" + settings.display_name + "\"";
  return std::nullopt;
}

}  // namespace kelvora::tracker::linux_x11
