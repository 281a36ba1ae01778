#include "link/stores.hpp"

#include "common/diag.hpp"
#include "link/auth_store.hpp"
#include "link/cached_store.hpp"
#include "link/file_store.hpp"
#include "link/memory_store.hpp"
#include "link/secret_store.hpp"

namespace kelvora::link {
namespace {

constexpr const char* PROBE_KEY = "kelvora-secret-probe";

// The file store in the state folder, else memory.
std::shared_ptr<KeyValueStore> state_folder_store() {
  auto folder = default_state_folder();
  if (!folder) return std::make_shared<MemoryStore>();
  return std::make_shared<FileStore>(*folder);
}

// The state folder's store, saying which one it is.
std::shared_ptr<KeyValueStore> open_file_store(std::string_view what) {
  std::shared_ptr<KeyValueStore> store = state_folder_store();
  if (const auto* files = dynamic_cast<const FileStore*>(store.get())) {
    common::diag_info(common::DiagCategory::store,
                      std::string(what) + " kept in the file store " + files->folder().string());
  } else {
    common::diag_info(common::DiagCategory::store,
                      std::string(what) + " kept in memory (no state folder)");
  }
  return store;
}

}  // namespace

std::shared_ptr<KeyValueStore> open_auth_store() {
  AuthStoreParts parts;
  parts.secrets = std::make_shared<SecretStore>();
  parts.secrets_answer = [] { return secret_service_answers(); };
  if (parts.secrets_answer() && accepts_writes(*parts.secrets, PROBE_KEY)) {
    common::diag_info(common::DiagCategory::store,
                      "sign-in session kept in the desktop's secret store");
    parts.secrets_chosen = true;
    parts.files = state_folder_store();
  } else {
    parts.files = open_file_store("sign-in session");
  }
  return std::make_shared<CachedStore>(std::make_shared<AuthStore>(std::move(parts)));
}

std::shared_ptr<KeyValueStore> open_device_store() {
  return std::make_shared<CachedStore>(state_folder_store());
}

}  // namespace kelvora::link
