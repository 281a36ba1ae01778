#pragma once
// A failed host command or backend call as engine code passes it on. Never
// carries a token or a secret: messages come from the bridge or from the
// backend's error answers.
#include <optional>
#include <string>

namespace kelvora::session {

struct EngineError {
  std::string message;
  std::string code;  // the backend's error code, when it gave one
};

// No value: the step succeeded.
using EngineOutcome = std::optional<EngineError>;

}  // namespace kelvora::session
