#pragma once
// Route groups of the stand-in; each adds its handlers to the server.
#include <httplib.h>

#include "context.hpp"

namespace kelvora::devbackend {

class FaultTable;
class RequestLog;

void add_auth_routes(httplib::Server& server, Context& ctx);
void add_rest_routes(httplib::Server& server, Context& ctx);
void add_functions_route(httplib::Server& server, Context& ctx);
void add_dev_routes(httplib::Server& server, Context& ctx, FaultTable& faults, RequestLog& log);
void add_phone_page(httplib::Server& server);

}  // namespace kelvora::devbackend
