#include "common/thread_name.hpp"

#include <pthread.h>

namespace kelvora::common {

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace kelvora::common
