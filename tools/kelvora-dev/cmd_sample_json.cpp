#include <cstdio>

#include "commands.hpp"

namespace kelvora::dev {

int run_sample_json(const Args&) {
  std::fputs("kelvora-dev: this subcommand is not built yet\n", stderr);
  return 2;
}

}  // namespace kelvora::dev
