#include "request_log.hpp"

#include "common/iso_time.hpp"

namespace kelvora::devbackend {

void RequestLog::add(LoggedRequest entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_) entries_.pop_front();
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

Json RequestLog::list(const std::string& path_prefix) {
  std::lock_guard lock(mutex_);
  Json requests = Json::array();
  for (const LoggedRequest& e : entries_) {
    if (e.path.rfind(path_prefix, 0) != 0) continue;
    requests.push_back({{"method", e.method},
                        {"path", e.path},
                        {"at", common::format_iso_utc_ms(e.at_ms)},
                        {"at_ms", e.at_ms},
                        {"status", e.status}});
  }
  return {{"count", requests.size()}, {"requests", std::move(requests)}};
}

}  // namespace kelvora::devbackend
