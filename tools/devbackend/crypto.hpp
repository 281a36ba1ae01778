#pragma once
// Random values, digests and encodings used by the token and pairing code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::devbackend {

// Cryptographically strong random bytes (OpenSSL's generator).
std::string random_bytes(size_t count);

// A random lower-case RFC 4122 version 4 UUID.
std::string random_uuid();

// True for the canonical 8-4-4-4-12 hex form (either letter case).
bool is_uuid(std::string_view text);

// `count` characters drawn uniformly from `alphabet` (at most 256 characters).
std::string random_text(std::string_view alphabet, size_t count);

// Unpadded base64url (RFC 4648 section 5).
std::string base64url_encode(std::string_view bytes);
// Strict decode: rejects padding, other characters and impossible lengths.
std::optional<std::string> base64url_decode(std::string_view text);

std::string hmac_sha256(std::string_view key, std::string_view message);

// Lower-case hex SHA-256; stored credentials are kept only as this digest.
std::string sha256_hex(std::string_view text);

// Comparison whose duration does not depend on where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace kelvora::devbackend
