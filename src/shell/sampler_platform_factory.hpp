#pragma once
// The sampler platform for each new sampler thread on this system.
#include <memory>

#include "tracker/sampler_platform.hpp"

namespace kelvora::shell {

std::shared_ptr<tracker::SamplerPlatform> make_sampler_platform();

}  // namespace kelvora::shell
