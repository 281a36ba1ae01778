#pragma once
// A bounded log of recent requests (method, path, time, status) so tests can
// check how a client paces its calls. Header values, bodies and query strings
// are never kept: they carry tokens.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "common/json.hpp"

namespace kelvora::devbackend {

struct LoggedRequest {
  std::string method;
  std::string path;
  int64_t at_ms = 0;
  int status = 0;
};

class RequestLog {
 public:
  explicit RequestLog(size_t capacity = 5000) : capacity_(capacity) {}
  void add(LoggedRequest entry);
  void clear();
  // {"count", "requests": [{"method", "path", "at", "status"}]} for paths under the prefix.
  Json list(const std::string& path_prefix);

 private:
  size_t capacity_;
  std::mutex mutex_;
  std::deque<LoggedRequest> entries_;
};

}  // namespace kelvora::devbackend
