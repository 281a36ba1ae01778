#include "shell/launch_args.hpp"

#include <string_view>

#include "shell/config.hpp"

namespace kelvora::shell {

bool has_hidden_argument(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == config::HIDDEN_ARGUMENT) return true;
  }
  return false;
}

}  // namespace kelvora::shell
