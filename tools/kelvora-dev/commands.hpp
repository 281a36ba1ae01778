#pragma once
// The subcommands of kelvora-dev. Each reads its input from stdin (JSON lines
// unless it says otherwise), writes its answers to stdout and returns the exit
// code: 0 on success, 1 after a bad input line (reported on stderr), 2 for a
// usage error.
#include <string>
#include <vector>

namespace kelvora::dev {

using Args = std::vector<std::string>;  // the arguments after the subcommand's name

int run_classify(const Args& args);
int run_merge(const Args& args);
int run_sample_json(const Args& args);
int run_reduce_url(const Args& args);
int run_sample(const Args& args);
int run_qr(const Args& args);
int run_screen(const Args& args);
int run_format(const Args& args);

}  // namespace kelvora::dev
