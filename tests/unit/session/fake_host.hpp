#pragma once
// A scripted host for engine tests: answers the host commands the engine
// uses the way the real host does (a sample buffer that stop_tracking
// empties, a launch-at-login flag), records every call in order, and fails
// or overrides a command on request. Safe to call from the engine thread
// while a test thread scripts it.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/host_bridge.hpp"
#include "tracker/sample.hpp"
#include "tracker/sample_json.hpp"

namespace kelvora::testing {

class FakeHost final : public common::HostBridge {
 public:
  common::HostReply callHost(std::string_view name, const Json& args = Json::object()) override {
    std::lock_guard lock(mutex_);
    const std::string command(name);
    calls_.push_back(command);
    last_args_[command] = args;
    if (auto failure = failures_.find(command);
        failure != failures_.end() && failure->second.count != 0) {
      if (failure->second.count > 0) --failure->second.count;
      return {Json(), failure->second.error};
    }
    if (auto scripted = scripted_.find(command);
        scripted != scripted_.end() && !scripted->second.empty()) {
      Json value = std::move(scripted->second.front());
      scripted->second.pop_front();
      return {std::move(value), std::nullopt};
    }
    return answer(command);
  }

  // The sampler took these samples (kept only while tracking is on, as the
  // real sampler does).
  void add_samples(const std::vector<tracker::Sample>& samples) {
    std::lock_guard lock(mutex_);
    if (!tracking_) return;
    for (const auto& s : samples) buffer_.push_back(s);
  }
  // The next `count` calls of `command` fail with `error` (-1: all of them).
  void fail(const std::string& command, int count = -1,
            const std::string& error = "refused by the test") {
    std::lock_guard lock(mutex_);
    failures_[command] = {count, error};
  }
  void heal(const std::string& command) {
    std::lock_guard lock(mutex_);
    failures_.erase(command);
  }
  // The next call of `command` answers `value` instead of the usual answer.
  void answer_next(const std::string& command, Json value) {
    std::lock_guard lock(mutex_);
    scripted_[command].push_back(std::move(value));
  }
  // What tracking_notice answers while tracking is on (null: nothing lacking).
  void set_tracking_notice(Json notice) {
    std::lock_guard lock(mutex_);
    tracking_notice_ = std::move(notice);
  }
  void set_device_info(Json info) {
    std::lock_guard lock(mutex_);
    device_info_ = std::move(info);
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls other than drain_samples and tracking_notice, which every
  // recording tick makes.
  std::vector<std::string> calls_but_drains() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_)
      if (c != "drain_samples" && c != "tracking_notice") out.push_back(c);
    return out;
  }
  int count(const std::string& command) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& c : calls_) n += c == command;
    return n;
  }
  // The arguments of the last call of `command` (null when never called).
  Json last_args(const std::string& command) const {
    std::lock_guard lock(mutex_);
    const auto found = last_args_.find(command);
    return found == last_args_.end() ? Json() : found->second;
  }
  void forget_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  bool tracking() const {
    std::lock_guard lock(mutex_);
    return tracking_;
  }
  bool autostart() const {
    std::lock_guard lock(mutex_);
    return autostart_;
  }
  void set_autostart(bool on) {
    std::lock_guard lock(mutex_);
    autostart_ = on;
  }

 private:
  struct Failure {
    int count = -1;
    std::string error;
  };

  common::HostReply answer(const std::string& command) {
    if (command == "start_tracking") {
      tracking_ = true;
    } else if (command == "stop_tracking") {
      tracking_ = false;
      buffer_.clear();
    } else if (command == "drain_samples") {
      std::deque<tracker::Sample> drained;
      drained.swap(buffer_);
      return {Json::parse(tracker::samples_to_json(drained)), std::nullopt};
    } else if (command == "tracking_notice") {
      return {tracking_ ? tracking_notice_ : Json(), std::nullopt};
    } else if (command == "device_info") {
      return {device_info_, std::nullopt};
    } else if (command == "enable" || command == "disable") {
      autostart_ = command == "enable";
    } else if (command == "is_enabled") {
      return {Json(autostart_), std::nullopt};
    } else {
      return {Json(), "unknown command " + command};
    }
    return {Json(), std::nullopt};
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, Json> last_args_;
  std::map<std::string, Failure> failures_;
  std::map<std::string, std::deque<Json>> scripted_;
  std::deque<tracker::Sample> buffer_;
  bool tracking_ = false;
  bool autostart_ = false;
  Json tracking_notice_;
  Json device_info_ = {{"platform", "linux"}, {"name", "Test computer"}};
};

}  // namespace kelvora::testing
