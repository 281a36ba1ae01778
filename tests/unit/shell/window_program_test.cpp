#include "shell/window_program.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.hpp"

namespace kelvora::shell {
namespace {

std::filesystem::path program(const testing::TempFolder& folder, const char* relative,
                              mode_t mode = 0755) {
  std::filesystem::path file = folder.write(relative, "#!/bin/sh\n");
  ::chmod(file.c_str(), mode);
  return file;
}

TEST(WindowProgram, BesideTheCoreFirstThenInTheLibexecFolder) {
  testing::TempFolder prefix;
  const std::filesystem::path core = prefix.path() / "bin" / "kelvora";
  const std::filesystem::path libexec = program(prefix, "libexec/kelvora/kelvora-window");
  ASSERT_TRUE(find_window_program(core, "kelvora-window").ok());
  EXPECT_EQ(find_window_program(core, "kelvora-window").value(), libexec);
  const std::filesystem::path beside = program(prefix, "bin/kelvora-window");
  EXPECT_EQ(find_window_program(core, "kelvora-window").value(), beside);
}

TEST(WindowProgram, OnlyAnExecutableFileCounts) {
  testing::TempFolder prefix;
  const std::filesystem::path core = prefix.path() / "bin" / "kelvora";
  program(prefix, "bin/kelvora-window", 0644);
  std::filesystem::create_directories(prefix.path() / "libexec" / "kelvora" / "kelvora-window");
  common::Result<std::filesystem::path> found = find_window_program(core, "kelvora-window");
  ASSERT_FALSE(found.ok());
  // The error names the program and both places it was looked for.
  for (const std::string& part : {std::string("kelvora-window"), (prefix.path() / "bin").string(),
                                  (prefix.path() / "libexec" / "kelvora").string()}) {
    EXPECT_NE(found.error().message.find(part), std::string::npos) << found.error().message;
  }
}

}  // namespace
}  // namespace kelvora::shell
