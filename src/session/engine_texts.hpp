#pragma once
// The controller's user texts and diagnostic labels, used exactly as they stand.
#include <string_view>

namespace kelvora::session {

inline constexpr std::string_view TEXT_NO_CODE =
    "Could not get a code. Check the connection and try again.";
inline constexpr std::string_view TEXT_PAIRING_UNREACHABLE = "Could not reach Kelvora. Retrying...";
inline constexpr std::string_view TEXT_SIGNED_OUT =
    "This computer was signed out. Enter the new code on your phone to link it again.";
inline constexpr std::string_view TEXT_NO_CONNECTION = "No connection to Kelvora. Retrying...";
inline constexpr std::string_view TEXT_PUSH_FAILED = "Could not send the last minutes. Retrying...";
inline constexpr std::string_view TEXT_UNSUPPORTED = "This system is not supported.";
inline constexpr std::string_view DEFAULT_ACCOUNT_LABEL = "your account";

inline constexpr std::string_view DIAG_PAIRING_START = "pairing start";
inline constexpr std::string_view DIAG_AUTOSTART = "autostart";

}  // namespace kelvora::session
