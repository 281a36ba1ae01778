// Real Linux programs' windows on a private Xvfb, with their real desktop
// files installed: the X11 source names each one, and the classification
// gives it its state under every profile (tests/support/linux_programs).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/activity_state.hpp"
#include "session/classification.hpp"
#include "support/private_x_server.hpp"
#include "support/x11_test_client.hpp"
#include "tracker/linux/desktop_sources.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using kelvora::testing::PrivateXServer;
using kelvora::testing::X11TestClient;
using session::ActivityState;

const std::filesystem::path PROGRAMS = KELVORA_LINUX_PROGRAMS_DIR;

struct Program {
  std::string name;
  std::string desktop_file;
  std::string wm_instance;
  std::string wm_class;
  std::string gtk_application_id;
  std::string wayland_app_id;
  std::string kind;
};

std::vector<Program> read_programs() {
  std::ifstream in(PROGRAMS / "programs.tsv");
  std::vector<Program> programs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    Program p;
    for (std::string* field : {&p.name, &p.desktop_file, &p.wm_instance, &p.wm_class,
                               &p.gtk_application_id, &p.wayland_app_id, &p.kind})
      std::getline(fields, *field, '\t');
    programs.push_back(std::move(p));
  }
  return programs;
}

constexpr std::array<std::string_view, 6> PROFILES{"general", "code",    "design",
                                                   "study",   "writing", "social"};

// The state a program of `kind` gets under `profile`.
ActivityState expected_state(std::string_view kind, std::string_view profile) {
  if (kind == "neutral") return ActivityState::neutral;
  if (kind == "common") return ActivityState::work;
  if (kind == "none") return ActivityState::unknown;
  return profile == "general" || profile == kind ? ActivityState::work : ActivityState::unknown;
}

TEST(LinuxProgramsOnX11, EachGetsItsStateUnderEveryProfile) {
  const std::vector<Program> programs = read_programs();
  ASSERT_GE(programs.size(), 40u);
  const auto server = PrivateXServer::start();
  if (!server) GTEST_SKIP() << "no Xvfb could be started";
  X11TestClient client(server->display());
  ASSERT_TRUE(client.connected());
  SamplerSources sources = make_desktop_sources_for(
      {.x11_display = server->display(), .application_dirs = {PROGRAMS / "applications"}});

  int windows = 0;
  for (const Program& program : programs) {
    if (program.wm_class == "-") continue;  // no X11 window
    ++windows;
    const Window window = client.make_window();
    client.set_wm_class(window, program.wm_instance, program.wm_class);
    if (program.gtk_application_id != "-")
      client.set_gtk_application_id(window, program.gtk_application_id);
    client.set_active_window(window);
    const auto app = sources.front_window->frontmost_app();
    ASSERT_TRUE(app && app->identifier) << program.name;
    for (std::string_view profile : PROFILES) {
      const ActivityState state = session::classifyActivity({.appId = *app->identifier}, profile);
      EXPECT_EQ(session::state_text(state),
                session::state_text(expected_state(program.kind, profile)))
          << program.name << " as " << *app->identifier << " under " << profile;
    }
    client.destroy(window);
  }
  EXPECT_GE(windows, 40);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
