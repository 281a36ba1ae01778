#pragma once
// Whether a StatusNotifierItem host shows tray items on this desktop: the
// host owns org.kde.StatusNotifierWatcher on the session bus while it can.
// Watched for as long as this object lives; the answer changes on the GTK
// main thread's loop.
namespace kelvora::shell::linux_host {

inline constexpr const char* TRAY_HOST_NAME = "org.kde.StatusNotifierWatcher";

class TrayHostWatch {
 public:
  TrayHostWatch();
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  bool present() const { return present_; }

 private:
  struct Callbacks;  // the bus watcher's, in the source file
  friend struct Callbacks;

  bool present_ = false;
  unsigned watch_ = 0;
};

}  // namespace kelvora::shell::linux_host
