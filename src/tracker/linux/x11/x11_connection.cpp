#include "tracker/linux/x11/x11_connection.hpp"

#include <xcb/screensaver.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/utf8.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

// XCB hands out answers, errors and events in malloc'ed memory.
struct FreeDeleter {
  void operator()(void* data) const { std::free(data); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Longest property read, in 32-bit units: texts longer than 16 KiB are cut.
constexpr uint32_t MAX_PROPERTY_LENGTH = 4096;

enum class Read { ok, missing, failed };

struct Property {
  Read read = Read::failed;
  Owned<xcb_get_property_reply_t> reply;
};

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, XWindowId window, uint32_t name) {
  return xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, MAX_PROPERTY_LENGTH);
}

Property property_answer(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  Property property{Read::ok,
                    Owned<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, &error))};
  std::free(error);
  // No answer: an error (e.g. BadWindow: the window is gone) or a lost connection.
  if (!property.reply)
    property.read = Read::failed;
  else if (property.reply->type == XCB_NONE)
    property.read = Read::missing;
  return property;
}

std::string_view bytes_of(const Property& property) {
  if (property.read != Read::ok || property.reply->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(property.reply.get())),
          static_cast<size_t>(xcb_get_property_value_length(property.reply.get()))};
}

// The property's bytes up to the first NUL, as valid UTF-8; none when empty.
std::optional<std::string> text_of(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return std::nullopt;
  return common::sanitize_utf8(bytes);
}

// The first item of a 32-bit property; none when it has none.
std::optional<uint32_t> first_item(const Property& property) {
  if (property.read != Read::ok || property.reply->format != 32 ||
      xcb_get_property_value_length(property.reply.get()) < 4)
    return std::nullopt;
  uint32_t item = 0;
  std::memcpy(&item, xcb_get_property_value(property.reply.get()), sizeof item);
  return item;
}

// A process id from a CARDINAL property; none unless positive.
std::optional<int64_t> pid_of(const Property& property) {
  const std::optional<uint32_t> pid =
      property.read == Read::ok && property.reply->type == XCB_ATOM_CARDINAL ? first_item(property)
                                                                             : std::nullopt;
  if (!pid || *pid == 0 || *pid > 0x7fffffffU) return std::nullopt;
  return static_cast<int64_t>(*pid);
}

// "instance\0class\0"; either part may be missing or empty.
void read_wm_class(std::string_view bytes, WindowIdentity& identity) {
  const size_t split = bytes.find('\0');
  identity.wm_instance = text_of(bytes);
  if (split == std::string_view::npos) return;
  identity.wm_class = text_of(bytes.substr(split + 1));
}

std::optional<XWindowId> root_of_screen(xcb_connection_t* c, int screen_number) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) return std::nullopt;
  return screens.data->root;
}

// The atoms in one round trip; none when the server answered not all.
std::optional<X11Atoms> intern_atoms(xcb_connection_t* c) {
  static constexpr std::array<std::string_view, 3> NAMES = {"_NET_ACTIVE_WINDOW",
                                                            "_GTK_APPLICATION_ID", "_NET_WM_PID"};
  std::array<xcb_intern_atom_cookie_t, NAMES.size()> cookies{};
  for (size_t i = 0; i < NAMES.size(); ++i)
    cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(NAMES[i].size()), NAMES[i].data());
  std::array<uint32_t, NAMES.size()> atoms{};
  bool all = true;
  for (size_t i = 0; i < NAMES.size(); ++i) {
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    all = all && reply;
    atoms[i] = reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
  }
  if (!all) return std::nullopt;
  return X11Atoms{atoms[0], atoms[1], atoms[2]};
}

// The SYNC extension's IDLETIME counter; none without it. One round trip.
std::optional<X11IdleCounter> find_idle_counter(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* sync = xcb_get_extension_data(c, &xcb_sync_id);
  if (sync == nullptr || !sync->present) return std::nullopt;
  const auto init_cookie = xcb_sync_initialize(c, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION);
  const auto list_cookie = xcb_sync_list_system_counters(c);
  const Owned<xcb_sync_initialize_reply_t> init(xcb_sync_initialize_reply(c, init_cookie, nullptr));
  const Owned<xcb_sync_list_system_counters_reply_t> list(
      xcb_sync_list_system_counters_reply(c, list_cookie, nullptr));
  if (!init || !list) return std::nullopt;
  // Each entry: the counter (4 bytes), its resolution (8), the name's
  // length (2) and the name, padded to four bytes. Read by hand: XCB's own
  // struct and iterator take the head for 16 bytes and miss the names.
  constexpr std::string_view IDLETIME = "IDLETIME";
  constexpr size_t HEAD = 14;
  constexpr size_t NAME_LENGTH_AT = 12;
  const auto* bytes = reinterpret_cast<const char*>(list.get() + 1);
  const size_t size = static_cast<size_t>(list->length) * 4;
  size_t at = 0;
  for (uint32_t n = 0; n < list->counters_len && at + HEAD <= size; ++n) {
    uint32_t counter = 0;
    uint16_t name_length = 0;
    std::memcpy(&counter, bytes + at, sizeof counter);
    std::memcpy(&name_length, bytes + at + NAME_LENGTH_AT, sizeof name_length);
    if (at + HEAD + name_length > size) break;
    if (std::string_view(bytes + at + HEAD, name_length) == IDLETIME)
      return X11IdleCounter{counter, sync->first_event, sync->major_opcode};
    at += (HEAD + name_length + 3) & ~size_t{3};
  }
  return std::nullopt;
}

xcb_sync_int64_t sync_value(int64_t value) {
  return {static_cast<int32_t>(value >> 32), static_cast<uint32_t>(value & 0xffffffffU)};
}

// An alarm that goes off once the counter is at most `at` (at once if it is
// already), sends its news, and then stays inactive until changed again.
constexpr uint32_t ALARM_MASK = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE |
                                XCB_SYNC_CA_TEST_TYPE | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
template <typename Values>  // the create and the change request's lists are alike
Values at_most_alarm(uint32_t counter, int64_t at) {
  Values alarm{};
  alarm.counter = counter;
  alarm.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
  alarm.value = sync_value(at);
  alarm.testType = XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON;
  alarm.delta = sync_value(0);
  alarm.events = 1;
  return alarm;
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display_name) {
  int screen_number = 0;
  xcb_connection_t* c =
      xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  // xcb_connect never answers null: a failed connection is one in its error state.
  const auto close_and_fail = [c] {
    xcb_disconnect(c);
    return nullptr;
  };
  if (xcb_connection_has_error(c)) return close_and_fail();
  const std::optional<XWindowId> root = root_of_screen(c, screen_number);
  if (!root) return close_and_fail();
  xcb_prefetch_extension_data(c, &xcb_screensaver_id);  // answered with the atoms
  xcb_prefetch_extension_data(c, &xcb_sync_id);
  const std::optional<X11Atoms> atoms = intern_atoms(c);
  if (!atoms) return close_and_fail();
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(c, &xcb_screensaver_id);
  return std::make_unique<X11Connection>(OpenedKey{}, c, *root, *atoms, saver && saver->present,
                                         find_idle_counter(c));
}

X11Connection::X11Connection(OpenedKey, xcb_connection_t* connection, XWindowId root,
                             X11Atoms atoms, bool has_screen_saver,
                             std::optional<X11IdleCounter> idle_counter)
    : connection_(connection),
      root_(root),
      atoms_(atoms),
      has_screen_saver_(has_screen_saver),
      idle_counter_(idle_counter) {}

X11Connection::~X11Connection() { xcb_disconnect(connection_); }

bool X11Connection::broken() const { return xcb_connection_has_error(connection_) != 0; }

std::optional<XWindowId> X11Connection::active_window() {
  if (broken()) return std::nullopt;
  const auto cookie = ask_property(connection_, root_, atoms_.net_active_window);
  ++round_trips_;
  const std::optional<uint32_t> window = first_item(property_answer(connection_, cookie));
  active_window_named_ = window.has_value();
  if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;
  return window;
}

std::optional<WindowIdentity> X11Connection::window_identity(XWindowId window) {
  if (broken()) return std::nullopt;
  const auto class_cookie = ask_property(connection_, window, XCB_ATOM_WM_CLASS);
  const auto gtk_cookie = ask_property(connection_, window, atoms_.gtk_application_id);
  const auto pid_cookie = ask_property(connection_, window, atoms_.net_wm_pid);
  ++round_trips_;  // the three answers come back together
  const Property wm_class = property_answer(connection_, class_cookie);
  const Property gtk_id = property_answer(connection_, gtk_cookie);
  const Property pid = property_answer(connection_, pid_cookie);
  for (const Property* read : {&wm_class, &gtk_id, &pid})
    if (read->read == Read::failed) return std::nullopt;
  WindowIdentity identity;
  read_wm_class(bytes_of(wm_class), identity);
  identity.gtk_application_id = text_of(bytes_of(gtk_id));
  identity.pid = pid_of(pid);
  return identity;
}

void X11Connection::follow(XWindowId window, bool destruction) {
  if (broken()) return;
  const uint32_t mask =
      XCB_EVENT_MASK_PROPERTY_CHANGE | (destruction ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0);
  // Unchecked: should the window be gone already, the error arrives as news
  // and is dropped; its next read then fails.
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

void X11Connection::unfollow(XWindowId window) {
  if (broken()) return;
  const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
}

void X11Connection::take_news(const std::function<void(const XWindowNews&)>& note) {
  read_events();
  std::vector<XWindowNews> taken;
  taken.swap(news_);
  for (const XWindowNews& news : taken) note(news);
}

void X11Connection::read_events() {
  if (broken()) return;
  while (const Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
    const uint8_t type = event->response_type & 0x7f;  // the top bit: sent by another client
    if (idle_counter_ && type == idle_counter_->first_event + XCB_SYNC_ALARM_NOTIFY) {
      const auto* alarm = reinterpret_cast<const xcb_sync_alarm_notify_event_t*>(event.get());
      if (alarm->alarm == input_alarm_) input_news_ = true;
      continue;
    }
    switch (type) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        news_.push_back({.kind = XWindowNews::Kind::property_changed,
                         .window = changed->window,
                         .active_window_property =
                             changed->window == root_ && changed->atom == atoms_.net_active_window,
                         .identity_property = changed->atom == XCB_ATOM_WM_CLASS ||
                                              changed->atom == atoms_.gtk_application_id ||
                                              changed->atom == atoms_.net_wm_pid});
        break;
      }
      case XCB_DESTROY_NOTIFY:
        news_.push_back(
            {.kind = XWindowNews::Kind::destroyed,
             .window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window});
        break;
      case 0: {  // an error of a request without an answer
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
        if (idle_counter_ && error->major_code == idle_counter_->major_opcode) {
          // The alarm was refused: no news of input would ever come, so
          // say there may have been some, and ask from now on.
          idle_counter_.reset();
          input_news_ = true;
        }
        break;
      }
      default:  // the moves and maps that following a window brings
        break;
    }
  }
}

bool X11Connection::arm_input_alarm(std::chrono::milliseconds idle) {
  read_events();  // an earlier alarm's news is no news of this one
  input_news_ = false;
  if (broken() || !idle_counter_) return false;
  const uint32_t counter = idle_counter_->counter;
  if (input_alarm_ == 0) {
    input_alarm_ = xcb_generate_id(connection_);
    const auto alarm = at_most_alarm<xcb_sync_create_alarm_value_list_t>(counter, idle.count());
    xcb_sync_create_alarm_aux(connection_, input_alarm_, ALARM_MASK, &alarm);
  } else {
    const auto alarm = at_most_alarm<xcb_sync_change_alarm_value_list_t>(counter, idle.count());
    xcb_sync_change_alarm_aux(connection_, input_alarm_, ALARM_MASK, &alarm);
  }
  xcb_flush(connection_);
  return true;
}

bool X11Connection::take_input_news() {
  read_events();
  return std::exchange(input_news_, false) || broken();
}

std::optional<double> X11Connection::idle_seconds() {
  if (broken() || !has_screen_saver_) return std::nullopt;
  const auto cookie = xcb_screensaver_query_info(connection_, root_);
  ++round_trips_;
  const Owned<xcb_screensaver_query_info_reply_t> info(
      xcb_screensaver_query_info_reply(connection_, cookie, nullptr));
  if (!info) return std::nullopt;
  return static_cast<double>(info->ms_since_user_input) / 1000.0;
}

}  // namespace kelvora::tracker::linux_desktop
