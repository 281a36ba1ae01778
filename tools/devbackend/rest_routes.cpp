// The database server: the desktop's remote procedures and the one table read.
// Each procedure checks its arguments the way the database would cast them,
// then that the device is known and belongs to the caller's account.
#include <algorithm>
#include <optional>
#include <set>

#include "caller.hpp"
#include "common/ascii_text.hpp"
#include "common/iso_time.hpp"
#include "crypto.hpp"
#include "errors.hpp"
#include "http_util.hpp"
#include "json_text.hpp"
#include "routes.hpp"
#include "vocabulary.hpp"
#include "wire_forms.hpp"

namespace kelvora::devbackend {
namespace {

constexpr size_t MAX_SEGMENTS_PER_REQUEST = 5000;

// Who a database request runs as: the anonymous role or a signed-in user.
struct Role {
  std::optional<Caller> user;  // empty for the anonymous role
};

struct RpcCall {
  Context& ctx;
  const Caller& caller;
  const Json& args;
  httplib::Response& res;
};

std::string rejection_text(Rejection why) {
  switch (why) {
    case Rejection::malformed:
      return "JWT cannot be decoded";
    case Rejection::bad_signature:
      return "JWSError JWSInvalidSignature";
    case Rejection::expired:
      return "JWT expired";
    case Rejection::bad_claims:
      return "JWT claims check failed";
    case Rejection::session_gone:
      return "JWT session has ended";
    case Rejection::user_gone:
      return "JWT user does not exist";
  }
  return "JWT rejected";
}

// Resolves the role from the bearer token; answers PGRST301 for a token it
// refuses (an expired one with the code the settings name).
std::optional<Role> resolve_role(Context& ctx, const httplib::Request& req,
                                 httplib::Response& res) {
  const auto token = bearer_token(req);
  if (!token || *token == ctx.publishable_key) return Role{};
  Identity identity = identify(ctx, *token);
  if (const auto* why = std::get_if<Rejection>(&identity)) {
    send_invalid_token(res, rejection_text(*why),
                       *why == Rejection::expired ? ctx.settings.expired_token_code : "PGRST301");
    return std::nullopt;
  }
  return Role{std::get<Caller>(std::move(identity))};
}

bool check_schema(const httplib::Request& req, httplib::Response& res, const char* header) {
  if (!req.has_header(header) || req.get_header_value(header) == "public") return true;
  send_rest_error(res, 406, "PGRST106", "The schema must be one of the following: public");
  return false;
}

// ---- argument checks, each answering the database's error itself ----

std::optional<std::string> uuid_arg(RpcCall& call, const char* key) {
  const Json& value = call.args.at(key);
  if (value.is_null()) {
    send_rest_error(call.res, 400, "22004", std::string(key) + " must not be null");
    return std::nullopt;
  }
  // Containers are named, not echoed: a deeply nested one must not be written out.
  const std::string text = value.is_string()       ? value.get<std::string>()
                           : value.is_structured() ? std::string(value.type_name())
                                                   : json_text(value);
  if (!value.is_string() || !is_uuid(text)) {
    send_rest_error(call.res, 400, "22P02", "invalid input syntax for type uuid: \"" + text + "\"");
    return std::nullopt;
  }
  return common::ascii_lowercase(text);
}

bool require_owned_device(RpcCall& call, const std::string& device_id) {
  switch (call.ctx.store.device_access(device_id, call.caller.account.id)) {
    case DeviceAccess::owned:
      return true;
    case DeviceAccess::unknown:
      send_rest_error(call.res, 500, "P0002", "device not found");
      return false;
    case DeviceAccess::other_account:
      send_rest_error(call.res, 403, "42501", "device belongs to another account");
      return false;
  }
  return false;
}

// The time in the field `name`, or none when it is missing or not ISO-8601.
std::optional<int64_t> time_field(const Json& item, const char* name) {
  const auto text = string_field(item, name);
  if (!text) return std::nullopt;
  return common::parse_iso_ms(*text);
}

std::optional<Segment> parse_segment(const Json& item, std::string& error) {
  if (!item.is_object()) {
    error = "is not an object";
    return std::nullopt;
  }
  const auto start = time_field(item, "start_at");
  const auto end = time_field(item, "end_at");
  const auto state = string_field(item, "state");
  if (!start) {
    error = "has no valid start_at";
  } else if (!end) {
    error = "has no valid end_at";
  } else if (*end < *start) {
    error = "ends before it starts";
  } else if (!state || !is_one_of(ACTIVITY_STATES, *state)) {
    error = "has no valid state (work, distract, neutral, unknown or idle)";
  } else {
    return Segment{*start, *end, *state};
  }
  return std::nullopt;
}

std::optional<std::vector<Segment>> segments_arg(RpcCall& call) {
  const Json& list = call.args.at("p_segments");
  if (!list.is_array()) {
    send_rest_error(call.res, 400, "22023", "p_segments must be an array of segments");
    return std::nullopt;
  }
  if (list.size() > MAX_SEGMENTS_PER_REQUEST) {
    send_rest_error(
        call.res, 400, "22023",
        "too many segments in one push (at most " + std::to_string(MAX_SEGMENTS_PER_REQUEST) + ")");
    return std::nullopt;
  }
  std::vector<Segment> segments;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string error;
    auto segment = parse_segment(list[i], error);
    if (!segment) {
      send_rest_error(call.res, 400, "22023", "segment " + std::to_string(i) + " " + error,
                      "nothing of this push was stored");
      return std::nullopt;
    }
    segments.push_back(std::move(*segment));
  }
  return segments;
}

// ---- the procedures ----

void link_device_session(RpcCall& call) {
  const auto device = uuid_arg(call, "p_device");
  if (!device || !require_owned_device(call, *device)) return;
  call.ctx.store.link_sign_in(call.caller.claims.session_id, *device);
  send_no_content(call.res);
}

void desktop_poll(RpcCall& call) {
  const auto device = uuid_arg(call, "p_device");
  if (!device || !require_owned_device(call, *device)) return;
  call.ctx.store.record_poll(*device);
  const auto session = call.ctx.store.session_for_poll(call.caller.account.id);
  send_json(call.res, 200,
            {{"server_now", common::format_iso_utc_ms(call.ctx.clock.now_ms())},
             {"session", session ? focus_session_json(*session) : Json(nullptr)}});
}

void push_desktop_segments(RpcCall& call) {
  const auto device = uuid_arg(call, "p_device");
  if (!device) return;
  const auto session = uuid_arg(call, "p_session");
  if (!session) return;
  const auto segments = segments_arg(call);
  if (!segments || !require_owned_device(call, *device)) return;
  switch (call.ctx.store.push_segments(call.caller.account.id, *device, *session, *segments)) {
    case PushStatus::stored:
      send_no_content(call.res);
      return;
    case PushStatus::unknown_session:
      send_rest_error(call.res, 500, "P0002", "session not found");
      return;
    case PushStatus::other_account:
      send_rest_error(call.res, 403, "42501", "session belongs to another account");
      return;
  }
}

void unlink_device(RpcCall& call) {
  const auto device = uuid_arg(call, "p_device");
  if (!device || !require_owned_device(call, *device)) return;
  call.ctx.store.revoke_device(*device);
  send_no_content(call.res);
}

struct RpcFunction {
  std::string_view name;
  std::set<std::string> params;
  void (*run)(RpcCall&);
};

const std::vector<RpcFunction>& rpc_functions() {
  static const std::vector<RpcFunction> functions = {
      {"link_device_session", {"p_device"}, link_device_session},
      {"desktop_poll", {"p_device"}, desktop_poll},
      {"push_desktop_segments", {"p_device", "p_segments", "p_session"}, push_desktop_segments},
      {"unlink_device", {"p_device"}, unlink_device},
  };
  return functions;
}

std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

void send_unknown_function(httplib::Response& res, const std::string& name,
                           const std::set<std::string>& given) {
  const std::string args = joined(given);
  send_rest_error(
      res, 404, "PGRST202",
      "Could not find the function public." + name + "(" + args + ") in the schema cache",
      "Searched for the function public." + name +
          (given.empty() ? " without parameters" : " with parameters " + args) +
          " or with a single unnamed json/jsonb parameter, but no matches were found "
          "in the schema cache.");
}

void call_rpc(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!require_api_key(req, res, ctx.publishable_key) || !check_schema(req, res, "Content-Profile"))
    return;
  const auto role = resolve_role(ctx, req, res);
  if (!role) return;
  const std::string name = req.matches[1];
  const auto body = req.body.empty() ? std::optional<Json>(Json::object()) : object_body(req);
  if (!body) {
    send_rest_error(res, 400, "PGRST102", "Empty or invalid json");
    return;
  }
  std::set<std::string> given;
  for (const auto& [key, value] : body->items()) given.insert(key);
  const auto& functions = rpc_functions();
  const auto fn = std::find_if(functions.begin(), functions.end(), [&](const RpcFunction& f) {
    return f.name == name && f.params == given;
  });
  if (fn == functions.end()) {
    send_unknown_function(res, name, given);
    return;
  }
  if (!role->user) {
    send_rest_error(res, 401, "42501", "permission denied for function " + name);
    return;
  }
  RpcCall call{ctx, *role->user, *body, res};
  fn->run(call);
}

// ---- the profiles table ----

struct ProfileQuery {
  std::vector<std::string> columns;
  std::optional<std::string> id;
  std::optional<std::string> username;
};

std::optional<ProfileQuery> parse_profile_query(const httplib::Request& req,
                                                httplib::Response& res) {
  static const std::vector<std::string> all_columns = {"id", "username"};
  ProfileQuery query;
  const std::string select = req.has_param("select") ? req.get_param_value("select") : "*";
  size_t start = 0;
  while (start <= select.size()) {
    const size_t comma = std::min(select.find(',', start), select.size());
    const std::string column = select.substr(start, comma - start);
    if (column == "*") {
      query.columns.insert(query.columns.end(), all_columns.begin(), all_columns.end());
    } else if (std::find(all_columns.begin(), all_columns.end(), column) != all_columns.end()) {
      query.columns.push_back(column);
    } else {
      send_rest_error(res, 400, "42703", "column profiles." + column + " does not exist");
      return std::nullopt;
    }
    start = comma + 1;
  }
  for (const auto& [key, value] : req.params) {
    if (key == "select" || key == "apikey") continue;
    if (key != "id" && key != "username") {
      send_rest_error(res, 400, "42703", "column profiles." + key + " does not exist");
      return std::nullopt;
    }
    if (value.rfind("eq.", 0) != 0) {
      send_rest_error(res, 400, "PGRST100", "failed to parse filter (" + value + ")");
      return std::nullopt;
    }
    const std::string operand = value.substr(3);
    if (key == "id" && !is_uuid(operand)) {
      send_rest_error(res, 400, "22P02", "invalid input syntax for type uuid: \"" + operand + "\"");
      return std::nullopt;
    }
    (key == "id" ? query.id : query.username) = operand;
  }
  return query;
}

void read_profiles(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!require_api_key(req, res, ctx.publishable_key) || !check_schema(req, res, "Accept-Profile"))
    return;
  const auto role = resolve_role(ctx, req, res);
  if (!role) return;
  const auto query = parse_profile_query(req, res);
  if (!query) return;
  Json rows = Json::array();
  // Row-level security: a signed-in user sees only the own row.
  const auto own = role->user ? ctx.store.profile(role->user->account.id) : std::nullopt;
  if (own && (!query->id || common::ascii_lowercase(*query->id) == own->id) &&
      (!query->username || (own->username && *query->username == *own->username))) {
    Json row = Json::object();
    for (const auto& column : query->columns)
      row[column] =
          column == "id" ? Json(own->id) : (own->username ? Json(*own->username) : Json(nullptr));
    rows.push_back(std::move(row));
  }
  res.set_header("Content-Range",
                 rows.empty() ? "*/*" : "0-" + std::to_string(rows.size() - 1) + "/*");
  send_json(res, 200, rows);
}

void read_table(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string table = req.matches[1];
  if (table == "profiles") {
    read_profiles(ctx, req, res);
    return;
  }
  if (!require_api_key(req, res, ctx.publishable_key)) return;
  send_rest_error(res, 404, "PGRST205",
                  "Could not find the table 'public." + table + "' in the schema cache");
}

}  // namespace

void add_rest_routes(httplib::Server& server, Context& ctx) {
  add_post(
      server, R"(/rest/v1/rpc/([^/]+))",
      [&ctx](const httplib::Request& req, httplib::Response& res) { call_rpc(ctx, req, res); });
  server.Get(R"(/rest/v1/([^/]+))", [&ctx](const httplib::Request& req, httplib::Response& res) {
    read_table(ctx, req, res);
  });
}

}  // namespace kelvora::devbackend
