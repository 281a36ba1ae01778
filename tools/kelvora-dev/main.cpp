// kelvora-dev: the program's pure functions from the command line.
#include <cstdio>
#include <string_view>

#include "commands.hpp"

namespace {

struct Subcommand {
  std::string_view name;
  int (*run)(const kelvora::dev::Args&);
  std::string_view help;
};

constexpr Subcommand SUBCOMMANDS[] = {
    {"classify", kelvora::dev::run_classify,
     "JSON lines {profile, appId, domain, section, title, idleSec} -> state"},
    {"merge", kelvora::dev::run_merge, "JSON lines {ts, state} -> the merged segments"},
    {"sample-json", kelvora::dev::run_sample_json,
     "JSON lines of Sample members -> the drain_samples array"},
    {"reduce-url", kelvora::dev::run_reduce_url, "JSON string lines -> {domain, section} or null"},
    {"sample", kelvora::dev::run_sample,
     "--seconds N: sample this display, print the drained array"},
    {"qr", kelvora::dev::run_qr, "TEXT [--png FILE]: the QR module grid of TEXT"},
    {"screen", kelvora::dev::run_screen, "one JSON object -> the screen's view tree"},
    {"format", kelvora::dev::run_format, "JSON lines {fn, arg} -> the formatted text"},
};

int usage() {
  std::fputs("usage: kelvora-dev SUBCOMMAND [ARGS]\n", stderr);
  for (const auto& s : SUBCOMMANDS)
    std::fprintf(stderr, "  %-12.*s %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                 static_cast<int>(s.help.size()), s.help.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  for (const auto& s : SUBCOMMANDS) {
    if (s.name == name) return s.run(kelvora::dev::Args(argv + 2, argv + argc));
  }
  return usage();
}
