#include "screens/error_line.hpp"

#include "screens/element.hpp"

namespace kelvora::screens {

Json error_line(const std::optional<std::string>& error) {
  if (!error || error->empty()) return nullptr;
  return paragraph("error small", *error);
}

}  // namespace kelvora::screens
