#pragma once
// The engine thread as the shell sees it: started once, fed the user's actions
// and the window's visibility, and drawing view trees through a callback.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/host_bridge.hpp"
#include "tracker/sample_buffer.hpp"

namespace kelvora::session {

// Called on the engine thread with each new view tree (JSON text); the shell
// hands it to the main thread for drawing.
using DrawTree = std::function<void(const std::string& tree_json)>;

class Engine {
 public:
  virtual ~Engine() = default;
  // "new-code", "toggle-autostart" or "unlink"; runs between ticks, in order.
  // Unknown names are ignored, and so are actions posted while a few
  // already wait: a burst never holds the ticks back.
  virtual void post_action(std::string_view action) = 0;
  // The window was shown (true) or hidden (false). Hidden, nothing is drawn;
  // shown, the current screen is drawn at once (between ticks).
  virtual void set_visible(bool visible) = 0;
  // The last tree drawn since the window last showed ("" before the first
  // drawing and once the window is hidden); any thread.
  virtual std::string current_tree() const = 0;
};

// Starts the engine thread against the compiled-in backend, the per-user
// stores and the system clock, with the window shown (`visible`) or not.
// The thread runs until the process ends. With the sampler's `samples`
// buffer (the sampler runs in this process), the engine takes the samples
// as records and ticks with them (EngineParts::samples).
std::unique_ptr<Engine> start_engine(std::shared_ptr<common::HostBridge> host, DrawTree draw,
                                     bool visible = true,
                                     std::shared_ptr<tracker::SampleBuffer> samples = nullptr);

}  // namespace kelvora::session
