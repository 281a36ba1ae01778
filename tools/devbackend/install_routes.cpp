#include <exception>

#include "common/iso_time.hpp"
#include "errors.hpp"
#include "http_util.hpp"
#include "request_log.hpp"
#include "routes.hpp"

namespace kelvora::devbackend {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

bool is_dev_path(const std::string& path) { return area_of(path) == Area::dev; }

HandlerResponse before_route(const httplib::Request& req, httplib::Response& res, Context& ctx,
                             FaultTable& faults, RequestLog& log, FaultEffects effects) {
  if (is_dev_path(req.path)) {
    if (is_loopback(req)) return HandlerResponse::Unhandled;
    send_dev_error(res, 403, "The /dev/v1 endpoints answer loopback callers only");
    return HandlerResponse::Handled;
  }
  const auto fault = faults.take(req.path);
  if (!fault) return HandlerResponse::Unhandled;
  effects.wait(*fault);
  if (fault->drop) {
    // Logged before the close: the client may ask for the log right after.
    log.add({req.method, req.path, ctx.clock.now_ms(), DROPPED_STATUS});
    effects.drop(req);
    res.status = DROPPED_STATUS;
    return HandlerResponse::Handled;
  }
  if (!answer_fault(*fault, req, res)) return HandlerResponse::Unhandled;
  // Answered before the request's body was read: the connection ends with
  // this answer, so that the rest of the body is never read as a request.
  res.set_header("Connection", "close");
  return HandlerResponse::Handled;
}

}  // namespace

void install_routes(httplib::Server& server, Context& ctx, FaultTable& faults, RequestLog& log,
                    FaultEffects effects) {
  add_auth_routes(server, ctx);
  add_rest_routes(server, ctx);
  add_functions_route(server, ctx);
  add_dev_routes(server, ctx, faults, log);
  add_phone_page(server);

  server.set_pre_routing_handler(
      [&ctx, &faults, &log, effects](const httplib::Request& req, httplib::Response& res) {
        return before_route(req, res, ctx, faults, log, effects);
      });
  server.set_post_routing_handler(
      [&ctx, &log](const httplib::Request& req, httplib::Response& res) {
        // The server's own clock, as hosted servers tell it.
        res.set_header("Date", common::format_http_date(ctx.clock.now_ms()));
        if (is_dev_path(req.path) || res.status == DROPPED_STATUS) return;
        log.add({req.method, req.path, ctx.clock.now_ms(), res.status});
      });
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty() || res.status == 204 || res.status == DROPPED_STATUS) return;
    if (res.status == 404) {
      send_area_error(req, res, 404, "not_found",
                      "No such endpoint: " + req.method + " " + req.path);
    } else {
      send_area_error(req, res, res.status, "request_failed", "The request could not be served");
    }
  });
  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        send_area_error(req, res, 500, "unexpected_failure", "Internal error of the stand-in");
      });
}

}  // namespace kelvora::devbackend
