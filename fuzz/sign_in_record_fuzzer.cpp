// The key-value files as the program reads them back at start-up: the bytes
// of the file kelvora-desktop-auth in the state folder (FileStore), loaded by
// SignInRecords and then by BackendClient::create and getSession (whose
// refresh, when the record is close to expiry, gets a 503 here); then the
// same bytes as the file kelvora-device-id.
// Properties, from the documented behaviour of load(): text that is not
// JSON counts as no session and the file stays; JSON that is not a valid
// record counts as no session and the file is deleted; a valid record is
// the session it holds. Nothing throws. The device identifier's file is
// read back byte for byte.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/clock.hpp"
#include "link/backend_client.hpp"
#include "link/device_link.hpp"
#include "link/file_store.hpp"
#include "link/response_text.hpp"
#include "link/sign_in_records.hpp"
#include "property_check.hpp"
#include "scratch_folder.hpp"

using namespace kelvora;
using namespace kelvora::link;
using kelvora::fuzz::hex;
namespace fs = std::filesystem;

namespace {

class Answers503 final : public Http {
 public:
  HttpResult send(const HttpRequest&) override {
    return HttpResponse{503, "Service Unavailable", {}, "{\"msg\":\"down\"}"};
  }
};

const fs::path& folder() {
  static const fs::path path = [] {
    fs::path p = kelvora::fuzz::scratch_folder() / "kelvora";
    fs::create_directories(p);
    ::chmod(p.c_str(), 0700);
    return p;
  }();
  return path;
}

void write_item(const char* key, const std::string& bytes) {
  std::ofstream out(folder() / key, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_record(const std::string& bytes) { write_item("kelvora-desktop-auth", bytes); }

bool record_exists() { return fs::exists(folder() / "kelvora-desktop-auth"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  write_record(bytes);
  auto store = std::make_shared<FileStore>(folder());

  const auto as_json = parse_json(bytes);
  const auto expected = as_json ? session_from_record(*as_json) : std::nullopt;
  {
    SignInRecords records(store);
    const auto loaded = records.load();
    FUZZ_CHECK(loaded.has_value() == expected.has_value(),
               "load() and the record disagree: " + hex(bytes));
    if (loaded) {
      FUZZ_CHECK(loaded->access_token == expected->access_token &&
                     loaded->refresh_token == expected->refresh_token &&
                     loaded->expires_at == expected->expires_at,
                 "load() read other values: " + hex(bytes));
      FUZZ_CHECK(record_exists(), "a valid record was deleted");
    } else if (as_json) {
      FUZZ_CHECK(!record_exists(), "an invalid JSON record was kept: " + hex(bytes));
    } else {
      FUZZ_CHECK(record_exists(), "a text that is not JSON was deleted: " + hex(bytes));
    }
  }

  // Start-up and the first getSession as the program runs them.
  write_record(bytes);
  auto clock = std::make_shared<common::FakeClock>(1'700'000'000'000);
  BackendSettings settings{"http://127.0.0.1:54321",
                           "sb_publishable_kelvoraLocalDevelopmentKey_0001",
                           AddressPolicy::production, true};
  auto created = BackendClient::create(settings, std::make_shared<Answers503>(), store, clock);
  FUZZ_CHECK(created.ok(), created.error().message);
  BackendClient& client = **created;
  (void)client.getSession();
  client.run_tick_if_due();

  // The same bytes as the device identifier: kept as they are (an empty
  // file is no link), and a poll's arguments made of them are JSON.
  write_item("kelvora-device-id", bytes);
  const std::optional<std::string> device = readDeviceId(*store);
  FUZZ_CHECK(device.has_value() == !bytes.empty() && (!device || *device == bytes),
             "device id read as other bytes: " + hex(bytes));
  if (device)
    FUZZ_CHECK(parse_json(json_text(Json{{"p_device", *device}})).has_value(),
               "poll arguments are not JSON: " + hex(bytes));
  return 0;
}
