#include "shell/device_info.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "shell/linux/device_name.hpp"
#include "shell/macos/scutil_device_info.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::shell {
namespace {

class FakeRunner final : public macos::ProcessRunner {
 public:
  explicit FakeRunner(std::optional<std::string> output) : output_(std::move(output)) {}
  std::optional<std::string> run(const std::vector<std::string>& argv) override {
    seen = argv;
    return output_;
  }
  std::vector<std::string> seen;

 private:
  std::optional<std::string> output_;
};

TEST(ScutilDeviceInfo, NameFromTheToolsOutput) {
  struct Case {
    std::optional<std::string> output;
    const char* name;
  };
  const Case cases[] = {
      {"Ada's MacBook\n", "Ada's MacBook"},
      {"  \t Büro-Mac — Zoë \r\n", "Büro-Mac — Zoë"},
      {"\xC2\xA0\xE3\x80\x80Mac mini\xE2\x80\xA8", "Mac mini"},  // Unicode white space
      {"Name\xFFwith\xC3 junk\n", "Name\xEF\xBF\xBDwith\xEF\xBF\xBD junk"},
      {"", "Mac"},
      {"\n\n  \t", "Mac"},
      {std::nullopt, "Mac"},  // could not be started
  };
  for (const Case& c : cases) {
    FakeRunner runner(c.output);
    DeviceInfo info = macos::ScutilDeviceInfo(runner).read();
    EXPECT_EQ(info, (DeviceInfo{"macos", c.name})) << c.output.value_or("<none>");
    EXPECT_EQ(runner.seen, (std::vector<std::string>{"scutil", "--get", "ComputerName"}));
  }
}

TEST(ScutilDeviceInfo, AnswersAsAnOrderedObject) {
  FakeRunner runner(std::string("Mac Studio\n"));
  EXPECT_EQ(to_json(macos::ScutilDeviceInfo(runner).read()).dump(),
            R"({"platform":"macos","name":"Mac Studio"})");
}

TEST(PosixProcessRunner, CapturesStandardOutputOnly) {
  macos::PosixProcessRunner runner;
  EXPECT_EQ(runner.run({"/bin/sh", "-c", "printf ' Ada\\n'; echo complaint >&2; exit 3"}),
            std::optional<std::string>(" Ada\n"));
  // A lot of standard error does not block the child.
  EXPECT_EQ(runner.run({"/bin/sh", "-c", "head -c 300000 /dev/zero >&2; printf ok"}),
            std::optional<std::string>("ok"));
  EXPECT_EQ(runner.run({"/nonexistent/scutil", "--get", "ComputerName"}), std::nullopt);
  EXPECT_EQ(runner.run({}), std::nullopt);
}

TEST(PosixProcessRunner, FindsTheToolOnPath) {
  // A stand-in scutil on PATH, run the way device_info runs it.
  const testing::TempFolder dir;
  const std::filesystem::path tool =
      dir.write("scutil", "#!/bin/sh\n[ \"$1 $2\" = \"--get ComputerName\" ] && printf 'Zoë\\n'\n");
  ::chmod(tool.c_str(), 0755);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
  macos::PosixProcessRunner runner;
  DeviceInfo info = macos::ScutilDeviceInfo(runner).read();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(info, (DeviceInfo{"macos", "Zoë"}));
}

TEST(LinuxDeviceName, PrettyHostnameFromMachineInfo) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"PRETTY_HOSTNAME=Ada\n", "Ada"},
      {"ICON_NAME=computer-laptop\nPRETTY_HOSTNAME=\"Ada's \\\"Laptop\\\"\"\nCHASSIS=laptop\n",
       "Ada's \"Laptop\""},
      {"PRETTY_HOSTNAME='Büro PC'\r\n", "Büro PC"},
      {"# PRETTY_HOSTNAME=commented\nDEPLOYMENT=dev\n", std::nullopt},
      {"", std::nullopt},
      {"PRETTY_HOSTNAME=", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linux_host::pretty_hostname_from_machine_info(c.text), c.name) << c.text;
  }
}

TEST(LinuxDeviceName, FirstUsableCandidateElseComputer) {
  using linux_host::choose_device_name;
  EXPECT_EQ(choose_device_name("Ada's laptop", "other", "host"), "Ada's laptop");
  EXPECT_EQ(choose_device_name(" \n", "  Büro \n", "host"), "Büro");
  EXPECT_EQ(choose_device_name(std::nullopt, std::nullopt, "vm-42"), "vm-42");
  EXPECT_EQ(choose_device_name("", "", "bad\xFF"), "bad\xEF\xBF\xBD");
  EXPECT_EQ(choose_device_name(std::nullopt, "\t", ""), "Computer");
}

TEST(LinuxDeviceName, ReadsThisSystem) {
  DeviceInfo info = make_platform_device_info()->read();
  EXPECT_EQ(info.platform, "linux");
  EXPECT_FALSE(info.name.empty());
  EXPECT_EQ(info.name, clean_device_name(info.name));
}

}  // namespace
}  // namespace kelvora::shell
