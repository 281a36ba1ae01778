#include "link/pairing.hpp"

#include "common/iso_time.hpp"
#include "link/device_link.hpp"

namespace kelvora::link {
namespace {

std::string reason_of(const FunctionError& error) {
  std::string reason = error.message;
  if (error.status != 0) reason += " (HTTP " + std::to_string(error.status) + ")";
  if (!error.detail.empty()) reason += ": " + error.detail;
  return reason;
}

std::string reason_of(const DbError& error) {
  return error.code.empty() ? error.message : error.code + " " + error.message;
}

// A non-empty text member, or none.
std::optional<std::string> text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

// The function always answers an object; null or anything else is no data.
bool has_data(const Json& data) { return data.is_object(); }

}  // namespace

PairingStart requestPairingCode(BackendClient& backend, std::string_view platform,
                                std::string_view name) {
  const FunctionResult result = backend.invoke(
      PAIR_DEVICE_FUNCTION, {{"action", "start"}, {"platform", platform}, {"name", name}},
      BackendClient::WhileWaiting::send_with_key);
  if (!result) return common::failure(reason_of(result.error()));
  const Json& data = *result;
  if (!has_data(data)) return common::failure(std::string(NO_PAIRING_CODE));
  auto code = text_member(data, "code");
  auto secret = text_member(data, "secret");
  if (!code || !secret) return common::failure("The pairing answer has no code or secret");
  const auto expires_text = text_member(data, "expires_at");
  const auto expires_at = expires_text ? common::parse_iso_ms(*expires_text) : std::nullopt;
  if (!expires_at) return common::failure("The pairing answer has no valid expires_at");
  return PairingCode{std::move(*code), std::move(*secret), *expires_at};
}

PairingPoll pollPairing(BackendClient& backend, KeyValueStore& device_store,
                        const PairingCode& record) {
  const FunctionResult result = backend.invoke(
      PAIR_DEVICE_FUNCTION, {{"action", "poll"}, {"code", record.code}, {"secret", record.secret}},
      BackendClient::WhileWaiting::send_with_key);
  if (!result) return common::failure(reason_of(result.error()));
  const Json& data = *result;
  if (!has_data(data)) return common::failure(std::string(NO_ANSWER));
  const auto status_it = data.find("status");
  // A missing or odd status reads as an unknown one: still waiting.
  std::string status =
      status_it != data.end() && status_it->is_string() ? status_it->get<std::string>() : "";
  if (status != POLL_APPROVED) return status;

  const auto token_hash = text_member(data, "token_hash");
  const auto device_id = text_member(data, "device_id");
  if (!token_hash || !device_id)
    return common::failure("The approval has no token hash or device id");
  const VerifyResult signed_in = backend.verifyOtp(*token_hash);
  if (!signed_in) return common::failure("Sign-in failed: " + signed_in.error().message);
  const DbResult linked = backend.rpc("link_device_session", {{"p_device", *device_id}});
  if (!linked) return common::failure("Link failed: " + reason_of(linked.error()));
  writeDeviceId(device_store, device_id);
  return std::string(POLL_LINKED);
}

}  // namespace kelvora::link
