#pragma once
// Shared by the fuzz targets: a failed property prints what broke and aborts,
// so that libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kelvora::fuzz {

// Bytes as hexadecimal digits, for inputs that may hold anything.
inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

[[noreturn]] inline void fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::fprintf(stderr, "\nPROPERTY FAILED at %s:%d: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kelvora::fuzz

#define FUZZ_CHECK(cond, detail)                                             \
  do {                                                                       \
    if (!(cond)) ::kelvora::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)
