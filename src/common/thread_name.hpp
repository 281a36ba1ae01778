#pragma once
// Names the calling thread as the system shows it (at most 15 bytes), so
// that process tools and the process-figures benchmark can tell threads apart.
namespace kelvora::common {

void name_this_thread(const char* name);

}  // namespace kelvora::common
