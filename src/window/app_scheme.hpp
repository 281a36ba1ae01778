#pragma once
// The program's own scheme: kelvora://app/... answered from the embedded
// page files, every answer with the content security policy.
#include <webkit2/webkit2.h>

namespace kelvora::window {

void register_app_scheme(WebKitWebContext* context);

}  // namespace kelvora::window
