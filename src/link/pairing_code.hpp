#pragma once
// The pairing code on show: issued by the backend, polled until approved.
#include <cstdint>
#include <string>

namespace kelvora::link {

struct PairingCode {
  std::string code;       // as issued; shown and put into the QR content
  std::string secret;     // sent back with every poll, never shown
  int64_t expiresAt = 0;  // epoch milliseconds
};

}  // namespace kelvora::link
