#pragma once
// Injected faults for the next requests under a path: a delay, an error
// status, an answer from the functions relay, or a connection closed without
// any answer.
#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json.hpp"

namespace kelvora::devbackend {

struct Fault {
  std::string path_prefix;
  std::optional<int> status;
  int64_t delay_ms = 0;
  bool drop = false;
  bool relay_error = false;
  int remaining = 1;
  std::optional<std::string> code;     // error code in the answer's body
  std::optional<std::string> message;  // error message in the answer's body
  std::optional<int> retry_after;      // seconds, sent as Retry-After
};

// A fault from its JSON form, or the reason it is not one.
std::variant<Fault, std::string> parse_fault(const Json& body);
Json fault_json(const Fault& fault);

class FaultTable {
 public:
  void add(Fault fault);
  void clear();
  // The first fault whose prefix the path starts with; counts one use of it.
  std::optional<Fault> take(const std::string& path);
  Json list();

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

// Waits out the fault's delay.
void delay(const Fault& fault);

// Closes the request's connection without a single byte of answer.
void drop_connection(const httplib::Request& req);

// Answers the request with the fault's status or relay error; false when the
// fault has neither (a pure delay), so the request goes on to its route.
bool answer_fault(const Fault& fault, const httplib::Request& req, httplib::Response& res);

// The status recorded for a request whose connection was closed unanswered.
inline constexpr int DROPPED_STATUS = 444;

}  // namespace kelvora::devbackend
