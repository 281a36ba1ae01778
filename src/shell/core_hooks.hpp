#pragma once
// Points where a test build can watch the core and its window process. The
// program itself passes none; every default does nothing.
#include <string>

#include "shell/config.hpp"

namespace kelvora::shell {

class CoreHooks {
 public:
  virtual ~CoreHooks() = default;
  // The window program's file name, looked up as find_window_program does.
  virtual std::string window_program() const { return std::string(config::WINDOW_PROGRAM); }
  // Whether the window process reads its standard input from a pipe whose
  // writing end window_started gets (else it shares the core's).
  virtual bool pipe_window_input() const { return false; }
  // A window process was started / is no longer the window (it ended, or the
  // core ended it). `input` is the pipe's writing end, or -1; the hook owns it.
  virtual void window_started(int /*pid*/, int /*input*/) {}
  virtual void window_ended(int /*pid*/) {}
};

}  // namespace kelvora::shell
