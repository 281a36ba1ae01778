#pragma once
// The one command-line argument the host understands.

namespace kelvora::shell {

// True when some argument, the program path included, is exactly "--hidden":
// same bytes, nothing before or after. Bytes that are not valid UTF-8 can
// never be equal to it, so such arguments never match.
bool has_hidden_argument(int argc, const char* const* argv);

}  // namespace kelvora::shell
