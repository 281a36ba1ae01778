#pragma once
// The bytes of an input the fuzz targets found a fault with
// (fuzz/findings/<target>/<name>), for the unit test of that fault.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_folder.hpp"

namespace kelvora::testing {

inline std::string fuzz_finding(std::string_view target, std::string_view name) {
  return read_file(std::filesystem::path(KELVORA_SOURCE_DIR) / "fuzz" / "findings" / target / name);
}

}  // namespace kelvora::testing
