#pragma once
// Why the sampler cannot see something, told on stderr once per process
// however often tracking is turned on (a warning of the sampler category).
#include <string_view>

namespace kelvora::tracker::linux_desktop {

void say_once(std::string_view reason);

}  // namespace kelvora::tracker::linux_desktop
