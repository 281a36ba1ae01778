#include "tracker/linux/say_once.hpp"

#include <mutex>
#include <set>
#include <string>

#include "common/diag.hpp"

namespace kelvora::tracker::linux_desktop {

void say_once(std::string_view reason) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> said;
  const std::lock_guard lock(mutex);
  if (said.insert(std::string(reason)).second)
    common::diag_warning(common::DiagCategory::sampler, reason);
}

}  // namespace kelvora::tracker::linux_desktop
