#include "session/account_label.hpp"

namespace kelvora::session {
namespace {

const std::string* text_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::string account_label_from(const Json& user, const Json& profile, const std::string& current) {
  if (const std::string* username = text_member(profile, "username");
      username && !username->empty())
    return "@" + *username;
  if (const std::string* email = text_member(user, "email")) return *email;
  return current;
}

std::string loadAccountLabel(link::BackendClient& backend, const std::string& current) {
  const link::UserResult user = backend.getUser();
  if (!user) return current;
  const std::string* id = text_member(*user, "id");
  if (id == nullptr || id->empty()) return current;
  const link::DbResult profile = backend.read_profile(*id);
  return account_label_from(*user, profile ? profile->data : Json(), current);
}

}  // namespace kelvora::session
