#include <cstdio>

#include "commands.hpp"

namespace kelvora::dev {

int run_format(const Args&) {
  std::fputs("kelvora-dev: this subcommand is not built yet\n", stderr);
  return 2;
}

}  // namespace kelvora::dev
