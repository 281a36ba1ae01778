// What the Linux sources read from the environment.
#include "tracker/linux/desktop_settings.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "support/temp_folder.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

// Sets the variables for one test and puts the old values back.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// A listening Unix socket at `path`, as a bus daemon leaves it.
int listen_at(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  return fd;
}

TEST(DesktopSettings, DisplaysBusAndFolders) {
  testing::TempFolder runtime;
  const std::filesystem::path spaced = runtime.path() / "a b";
  std::filesystem::create_directories(spaced);
  const int bus = listen_at(spaced / "bus");
  {
    const Environment env({{"WAYLAND_DISPLAY", "wayland-1"},
                           {"DISPLAY", ":3"},
                           {"XDG_RUNTIME_DIR", spaced.string()},
                           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                           {"KELVORA_DESKTOP_BUS_ADDRESS", std::nullopt},
                           {"XDG_DATA_HOME", "relative/share"},
                           {"HOME", "/home/ada"},
                           {"XDG_DATA_DIRS", "/usr/share"}});
    const DesktopSettings settings = settings_from_environment();
    EXPECT_EQ(settings.wayland_display, "wayland-1");
    EXPECT_EQ(settings.x11_display, ":3");
    EXPECT_EQ(settings.runtime_dir, spaced);
    // The bus socket in the runtime folder, its path escaped for a D-Bus address.
    EXPECT_EQ(settings.session_bus_address, "unix:path=" + runtime.path().string() + "/a%20b/bus");
    // A relative XDG_DATA_HOME is invalid: the default below HOME holds.
    EXPECT_EQ(settings.data_home, "/home/ada/.local/share");
    EXPECT_EQ(settings.application_dirs,
              (std::vector<std::filesystem::path>{"/home/ada/.local/share/applications",
                                                  "/usr/share/applications"}));
  }
  // The desktop's bus named apart, then the session bus, then the runtime folder's socket.
  struct Case {
    std::optional<std::string> desktop_bus, session_bus, runtime_dir;
    std::string address;
  };
  const Case cases[] = {
      {std::nullopt, "unix:path=/run/other", spaced.string(), "unix:path=/run/other"},
      {"unix:path=/run/desktop", "unix:path=/run/own", spaced.string(), "unix:path=/run/desktop"},
      {"", "unix:path=/run/own", std::nullopt, "unix:path=/run/own"},
      {std::nullopt, std::nullopt, runtime.path().string(), ""},  // no bus socket
  };
  for (const Case& c : cases) {
    const Environment env({{"KELVORA_DESKTOP_BUS_ADDRESS", c.desktop_bus},
                           {"DBUS_SESSION_BUS_ADDRESS", c.session_bus},
                           {"XDG_RUNTIME_DIR", c.runtime_dir}});
    EXPECT_EQ(settings_from_environment().session_bus_address, c.address);
  }
  close(bus);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
