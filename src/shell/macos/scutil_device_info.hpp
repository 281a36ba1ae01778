#pragma once
// The computer's name on macOS: `scutil --get ComputerName`.
#include <optional>
#include <string>
#include <vector>

#include "shell/device_info.hpp"

namespace kelvora::shell::macos {

inline constexpr std::string_view PLATFORM = "macos";
inline constexpr std::string_view FALLBACK_NAME = "Mac";

// Runs a program to its end and captures its standard output.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // The captured standard output, or none when the program could not be
  // started. Standard error is captured and dropped; the exit status is not
  // looked at.
  virtual std::optional<std::string> run(const std::vector<std::string>& argv) = 0;
};

// fork + exec with pipes, looking the program up on PATH.
class PosixProcessRunner final : public ProcessRunner {
 public:
  std::optional<std::string> run(const std::vector<std::string>& argv) override;
};

// {"macos", the cleaned output of scutil, or "Mac" when it is empty or the
// tool could not be started}.
class ScutilDeviceInfo final : public DeviceInfoSource {
 public:
  explicit ScutilDeviceInfo(ProcessRunner& runner) : runner_(runner) {}
  DeviceInfo read() override;

 private:
  ProcessRunner& runner_;
};

}  // namespace kelvora::shell::macos
