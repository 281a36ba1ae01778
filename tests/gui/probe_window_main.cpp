// kelvora-probe-window: the window process with test hooks, started by
// kelvora-probe, for GUI tests only. It reports its events on standard
// output, one per line:
//   event view-created | event view-released | event drawn
//   event refused <uri> | event sender-refused <uri>
// and runs each line of standard input (kelvora-probe passes the test's on)
// as the body of an async JavaScript function in the page's main world,
// answering "result <json>" or "error <message>".
#include <string>

#include "probe_lines.hpp"
#include "window/run.hpp"
#include "window/window_hooks.hpp"

namespace {

using kelvora::probe::say;

class ProbeHooks final : public kelvora::window::WindowHooks {
 public:
  void view_created(WebKitWebView* view) override {
    view_ = view;
    say("event view-created");
  }
  void view_released() override {
    view_ = nullptr;
    say("event view-released");
  }
  void load_refused(std::string_view uri) override { say("event refused " + std::string(uri)); }
  void sender_refused(std::string_view uri) override {
    say("event sender-refused " + std::string(uri));
  }
  void tree_drawn() override { say("event drawn"); }

  void run_script(const std::string& body) {
    if (view_ == nullptr) {
      say("error no-view");
      return;
    }
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, &ProbeHooks::on_result,
                                                   nullptr);
  }

 private:
  static void on_result(GObject* source, GAsyncResult* result, gpointer) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
      say(std::string("error ") + (error ? error->message : "unknown"));
      return;
    }
    g_autofree char* json = jsc_value_to_json(value, 0);
    say(std::string("result ") + (json ? json : "undefined"));
  }

  WebKitWebView* view_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  static ProbeHooks hooks;
  static kelvora::probe::InputLines input([](const std::string& body) { hooks.run_script(body); });
  input.listen();
  kelvora::window::run(argc, argv, &hooks);
}
