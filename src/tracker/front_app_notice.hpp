#pragma once
// What the front-window source lacks, in one short line for the linked
// screen (e.g. "log out and in once"), as the sampler thread last found it.
// Written by the sampler thread, read by the shell's main thread.
#include <mutex>
#include <optional>
#include <string>

namespace kelvora::tracker {

class FrontAppNotice {
 public:
  void set(std::optional<std::string> text) {
    const std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::optional<std::string> get() const {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
};

}  // namespace kelvora::tracker
