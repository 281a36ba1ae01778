#pragma once
// Route groups of the stand-in; each adds its handlers to the server.
#include <httplib.h>

#include "context.hpp"
#include "faults.hpp"

namespace kelvora::devbackend {

class FaultTable;
class RequestLog;

void add_auth_routes(httplib::Server& server, Context& ctx);
void add_rest_routes(httplib::Server& server, Context& ctx);
void add_functions_route(httplib::Server& server, Context& ctx);
void add_dev_routes(httplib::Server& server, Context& ctx, FaultTable& faults, RequestLog& log);
void add_phone_page(httplib::Server& server);

// What an injected fault does beyond its answer: waiting out its delay and
// closing the connection unanswered. The server does both; a caller that
// feeds requests without a socket or a clock to wait on may do neither.
struct FaultEffects {
  void (*wait)(const Fault& fault) = delay;
  void (*drop)(const httplib::Request& req) = drop_connection;
};

// Every route group, with the handlers around them: /dev/v1 for loopback
// callers only, injected faults before routing, the request log after it,
// and the error and exception answers in each area's form.
void install_routes(httplib::Server& server, Context& ctx, FaultTable& faults, RequestLog& log,
                    FaultEffects effects = {});

}  // namespace kelvora::devbackend
