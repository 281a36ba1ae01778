#include "faults.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "errors.hpp"
#include "json_text.hpp"

namespace kelvora::devbackend {
namespace {

constexpr int64_t MAX_DELAY_MS = 120'000;
constexpr int MAX_COUNT = 100'000;

int port_of(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return -1;
}

}  // namespace

// Shuts down the server side of the request's connection. The library does
// not hand out its socket, so it is found among the process's open sockets
// by its two ports.
void drop_connection(const httplib::Request& req) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
      continue;
    if (port_of(local) == req.local_port && port_of(peer) == req.remote_port) {
      shutdown(static_cast<int>(fd), SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

namespace {

std::optional<int> int_field(const Json& body, const char* key, int min, int max,
                             std::string& error) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer() || it->get<int64_t>() < min || it->get<int64_t>() > max) {
    error = std::string(key) + " must be a whole number from " + std::to_string(min) + " to " +
            std::to_string(max);
    return std::nullopt;
  }
  return static_cast<int>(it->get<int64_t>());
}

bool bool_field(const Json& body, const char* key, std::string& error) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    error = std::string(key) + " must be true or false";
    return false;
  }
  return it->get<bool>();
}

}  // namespace

std::variant<Fault, std::string> parse_fault(const Json& body) {
  Fault fault;
  std::string error;
  const auto prefix = string_field(body, "path_prefix");
  if (!prefix || prefix->empty() || prefix->front() != '/')
    return std::string("path_prefix must be a path beginning with /");
  if (prefix->rfind("/dev/", 0) == 0) return std::string("the /dev/ endpoints cannot be faulted");
  fault.path_prefix = *prefix;
  fault.status = int_field(body, "status", 100, 599, error);
  fault.delay_ms =
      int_field(body, "delay_ms", 0, static_cast<int>(MAX_DELAY_MS), error).value_or(0);
  fault.remaining = int_field(body, "count", 1, MAX_COUNT, error).value_or(1);
  fault.retry_after = int_field(body, "retry_after", 0, 3600, error);
  fault.drop = bool_field(body, "drop", error);
  fault.relay_error = bool_field(body, "relay_error", error);
  fault.code = string_field(body, "code");
  fault.message = string_field(body, "message");
  if (!error.empty()) return error;
  if (fault.drop && (fault.status || fault.relay_error))
    return std::string("drop cannot be combined with status or relay_error");
  if (!fault.drop && !fault.status && !fault.relay_error && fault.delay_ms == 0)
    return std::string("a fault needs status, delay_ms, drop or relay_error");
  return fault;
}

Json fault_json(const Fault& fault) {
  Json out = {{"path_prefix", fault.path_prefix}, {"remaining", fault.remaining}};
  if (fault.status) out["status"] = *fault.status;
  if (fault.delay_ms) out["delay_ms"] = fault.delay_ms;
  if (fault.drop) out["drop"] = true;
  if (fault.relay_error) out["relay_error"] = true;
  if (fault.code) out["code"] = *fault.code;
  if (fault.message) out["message"] = *fault.message;
  if (fault.retry_after) out["retry_after"] = *fault.retry_after;
  return out;
}

void FaultTable::add(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (path.rfind(it->path_prefix, 0) != 0) continue;
    Fault taken = *it;
    if (--it->remaining <= 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

Json FaultTable::list() {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const Fault& f : faults_) out.push_back(fault_json(f));
  return out;
}

void delay(const Fault& fault) {
  if (fault.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delay_ms));
}

bool answer_fault(const Fault& fault, const httplib::Request& req, httplib::Response& res) {
  if (fault.relay_error) {
    send_relay_error(res, fault.status.value_or(502));
  } else if (fault.status) {
    send_area_error(req, res, *fault.status, fault.code.value_or("unexpected_failure"),
                    fault.message.value_or("Injected fault"));
  } else {
    return false;
  }
  if (fault.retry_after) res.set_header("Retry-After", std::to_string(*fault.retry_after));
  return true;
}

}  // namespace kelvora::devbackend
