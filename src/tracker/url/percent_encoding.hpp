#pragma once
// Percent-encoding and -decoding of URL components, with the encode sets that
// decide which bytes are escaped in each component.
#include <string>
#include <string_view>

namespace kelvora::tracker::url {

enum class EncodeSet {
  c0_control,     // C0 controls and every byte above 0x7E
  fragment,       // c0_control + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ^ ` { }
  userinfo,       // path + / : ; = @ [ \ ] |
};

// True when `byte` is escaped under `set`; bytes of non-ASCII code points
// always are.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte` to `out`, as "%XX" (upper-case hex) when it is in `set`.
void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set);

std::string percent_encode(std::string_view text, EncodeSet set);

// Every "%XX" with two hex digits becomes its byte; any other "%" stays.
std::string percent_decode(std::string_view text);

}  // namespace kelvora::tracker::url
