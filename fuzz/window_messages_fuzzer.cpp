// Lines between the core and its window process (either side may be
// faulty) through decode_to_window and decode_from_window. Properties:
// nothing throws; an error is short valid UTF-8; a message read encodes as
// one line that reads back as the same message; a drawing's tree is JSON;
// an action the page names with any text encodes as one line.
#include <cstdint>
#include <string>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "property_check.hpp"
#include "shell/window_messages.hpp"

using namespace kelvora;
using namespace kelvora::shell;
using kelvora::fuzz::hex;

namespace {

void check_error(const common::Error& error) {
  FUZZ_CHECK(common::is_valid_utf8(error.message), "error not UTF-8: " + hex(error.message));
  FUZZ_CHECK(error.message.size() <= 200,
             "error of " + std::to_string(error.message.size()) + " bytes");
}

void check_line(const std::string& line) {
  FUZZ_CHECK(line.find('\n') == std::string::npos, "a line break in " + hex(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_WINDOW_MESSAGE_BYTES) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  common::Result<ToWindow> down = decode_to_window(line);
  if (!down) {
    check_error(down.error());
  } else {
    if (down->kind == ToWindow::Kind::draw) {
      FUZZ_CHECK(Json::accept(down->tree), "a drawing that is not JSON: " + hex(down->tree));
    }
    const std::string again = encode(*down);
    check_line(again);
    common::Result<ToWindow> back = decode_to_window(again);
    FUZZ_CHECK(back.ok() && back->kind == down->kind, "did not read back: " + hex(again));
    if (down->kind == ToWindow::Kind::draw) {
      FUZZ_CHECK(Json::parse(back->tree) == Json::parse(down->tree), "another tree: " + hex(again));
    }
  }

  common::Result<FromWindow> up = decode_from_window(line);
  if (!up) {
    check_error(up.error());
  } else {
    FUZZ_CHECK(up->action.size() <= MAX_ACTION_BYTES, "a long action: " + hex(up->action));
    const std::string again = encode(*up);
    check_line(again);
    common::Result<FromWindow> back = decode_from_window(again);
    FUZZ_CHECK(back.ok() && back->kind == up->kind && back->action == up->action,
               "did not read back: " + hex(again));
  }

  // The page names its actions with any text: whatever it is, it goes up
  // as one line.
  check_line(encode(FromWindow{FromWindow::Kind::action, std::string(line)}));
  return 0;
}
