#pragma once
// How often one kind of complaint reaches standard error: a few a minute,
// then one line that counts those left out. A peer that sends nothing but
// bad lines can then neither flood the log nor cost a write per line.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/diag.hpp"
#include "common/timings.hpp"

namespace kelvora::shell {

class ComplaintLimit {
 public:
  static constexpr std::size_t PER_WINDOW = 5;

  explicit ComplaintLimit(common::DiagCategory category) : category_(category) {}

  // Writes "`label` `detail`" as a warning unless PER_WINDOW complaints were
  // written in this COMPLAINT_WINDOW; the first complaint after a window with
  // some left out says how many.
  void complain(std::string_view label, std::string_view detail) {
    const auto now = std::chrono::steady_clock::now();
    if (now - window_start_ >= common::COMPLAINT_WINDOW) {
      if (left_out_ > 0) {
        common::diag_warning(category_, std::string(label) + ": " + std::to_string(left_out_) +
                                            " more like this were left out");
      }
      window_start_ = now;
      written_ = 0;
      left_out_ = 0;
    }
    if (written_ >= PER_WINDOW) {
      ++left_out_;
      return;
    }
    ++written_;
    common::diag_warning(category_, std::string(label) + " " + std::string(detail));
  }

 private:
  common::DiagCategory category_;
  std::chrono::steady_clock::time_point window_start_{};
  std::size_t written_ = 0;
  std::size_t left_out_ = 0;
};

}  // namespace kelvora::shell
