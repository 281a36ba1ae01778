#include "common/result.hpp"

namespace kelvora::common {

Failure<Error> failure(std::string message, std::string code) {
  return {Error{std::move(message), std::move(code)}};
}

}  // namespace kelvora::common
