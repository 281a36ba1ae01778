#include "common/diag.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace kelvora::common {

void diag(std::string_view label, std::string_view detail) {
  static std::mutex mutex;
  std::string line(label);
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace kelvora::common
