#include "shell/sampler_platform_factory.hpp"

namespace kelvora::shell {

std::shared_ptr<tracker::SamplerPlatform> make_sampler_platform() {
  // No X11 platform yet: start_tracking then reports that no sampler could
  // start and tracking stays off.
  return nullptr;
}

}  // namespace kelvora::shell
