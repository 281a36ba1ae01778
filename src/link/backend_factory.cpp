#include "link/backend_factory.hpp"

#include "kelvora/build_config.hpp"
#include "link/curl_http.hpp"
#include "link/stores.hpp"

namespace kelvora::link {

BackendClient::Created make_backend_client(std::shared_ptr<common::Clock> clock,
                                           std::function<bool()> interrupted) {
  BackendSettings settings;
  settings.interrupted = std::move(interrupted);
  settings.base_address = std::string(build_config::SUPABASE_URL);
  settings.publishable_key = std::string(build_config::SUPABASE_PUBLISHABLE_KEY);
  return BackendClient::create(std::move(settings), std::make_shared<CurlHttp>(), open_auth_store(),
                               std::move(clock));
}

}  // namespace kelvora::link
