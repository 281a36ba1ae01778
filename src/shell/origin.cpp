#include "shell/origin.hpp"

#include "shell/config.hpp"

namespace kelvora::shell {

bool is_own_origin_uri(std::string_view uri) {
  if (!uri.starts_with(config::ORIGIN)) return false;
  std::string_view rest = uri.substr(config::ORIGIN.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace kelvora::shell
