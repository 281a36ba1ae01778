#pragma once
// What every route handler works with.
#include <string>

#include "common/clock.hpp"
#include "settings.hpp"
#include "store.hpp"
#include "tokens.hpp"

namespace kelvora::devbackend {

struct Context {
  const Settings& settings;
  common::Clock& clock;
  Store& store;
  const TokenSigner& signer;
  std::string publishable_key;
};

}  // namespace kelvora::devbackend
