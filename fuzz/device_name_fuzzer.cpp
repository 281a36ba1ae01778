// The computer's name as the system gives it, which the pairing sends to
// the backend: the text of /etc/machine-info (any bytes: the file is the
// administrator's), and the same bytes as hostnamed's PrettyHostname, the
// kernel's host name and scutil's output.
// Properties: PRETTY_HOSTNAME is read only from a line that starts with
// it, and quotes are taken off only in pairs; the chosen name is the first
// candidate that is not empty once cleaned, else the fallback; a cleaned
// name is valid UTF-8 with no white space at its ends; the device info
// writes as strict JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "property_check.hpp"
#include "shell/device_info.hpp"
#include "shell/linux/device_name.hpp"
#include "shell/macos/scutil_device_info.hpp"

using namespace kelvora;
using namespace kelvora::shell;
using kelvora::fuzz::hex;

namespace {

class CannedRunner final : public macos::ProcessRunner {
 public:
  explicit CannedRunner(std::optional<std::string> output) : output_(std::move(output)) {}
  std::optional<std::string> run(const std::vector<std::string>&) override { return output_; }

 private:
  std::optional<std::string> output_;
};

bool holds_key_line(std::string_view text) {
  constexpr std::string_view KEY = "PRETTY_HOSTNAME=";
  return text.starts_with(KEY) || text.find("\n" + std::string(KEY)) != std::string_view::npos;
}

void check_clean(const std::string& name, std::string_view raw) {
  FUZZ_CHECK(common::is_valid_utf8(name), "name not UTF-8 from " + hex(raw));
  FUZZ_CHECK(name == common::trim_white_space(name), "white space left from " + hex(raw));
}

void check_json(const DeviceInfo& info) {
  const std::string text = to_json(info).dump();
  FUZZ_CHECK(!Json::parse(text, nullptr, false).is_discarded(), "not JSON: " + hex(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::optional<std::string> pretty = linux_host::pretty_hostname_from_machine_info(text);
  FUZZ_CHECK(pretty.has_value() == holds_key_line(text), "PRETTY_HOSTNAME in " + hex(text));
  if (pretty) FUZZ_CHECK(pretty->size() <= text.size(), "longer than the file: " + hex(text));

  const std::string cleaned = clean_device_name(text);
  check_clean(cleaned, text);

  // hostnamed first, then the file, then the kernel; an empty candidate
  // gives way to the next.
  const std::string chosen = linux_host::choose_device_name(text, pretty, "host");
  check_clean(chosen, text);
  if (!cleaned.empty()) {
    FUZZ_CHECK(chosen == cleaned, "hostnamed's name not chosen: " + hex(text));
  } else {
    const std::string from_file = pretty ? clean_device_name(*pretty) : "";
    FUZZ_CHECK(chosen == (from_file.empty() ? "host" : from_file), "wrong candidate: " + hex(text));
  }
  FUZZ_CHECK(linux_host::choose_device_name(std::nullopt, std::nullopt, std::nullopt) ==
                 linux_host::FALLBACK_NAME,
             "no fallback");
  check_json(DeviceInfo{std::string(linux_host::PLATFORM), chosen});

  CannedRunner scutil(text);
  const DeviceInfo mac = macos::ScutilDeviceInfo(scutil).read();
  FUZZ_CHECK(mac.platform == macos::PLATFORM, "platform");
  FUZZ_CHECK(mac.name == (cleaned.empty() ? std::string(macos::FALLBACK_NAME) : cleaned),
             "scutil name from " + hex(text));
  check_json(mac);
  return 0;
}
