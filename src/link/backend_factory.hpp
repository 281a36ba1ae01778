#pragma once
// The engine thread's one BackendClient, built from the compiled-in backend
// address and key, the real HTTP transport and the per-user auth store.
#include <functional>
#include <memory>

#include "common/clock.hpp"
#include "link/backend_client.hpp"

namespace kelvora::link {

// Fails when the compiled-in configuration is refused: then the engine must
// not start its loop. `interrupted` ends a retry series early (see
// BackendSettings).
BackendClient::Created make_backend_client(std::shared_ptr<common::Clock> clock,
                                           std::function<bool()> interrupted);

}  // namespace kelvora::link
