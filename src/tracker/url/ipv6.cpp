#include "tracker/url/ipv6.hpp"

#include <utility>

namespace kelvora::tracker::url {

namespace {

constexpr int END = -1;

// Walks the text one byte at a time; END past its end.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  int current() const { return at(pointer_); }
  int next() const { return at(pointer_ + 1); }
  void advance(std::size_t count = 1) { pointer_ += count; }
  void back(std::size_t count) { pointer_ -= count; }

 private:
  int at(std::size_t index) const {
    return index < text_.size() ? static_cast<unsigned char>(text_[index]) : END;
  }
  std::string_view text_;
  std::size_t pointer_ = 0;
};

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The dotted IPv4 tail, written into pieces `index` and `index + 1`.
bool parse_ipv4_tail(Cursor& cursor, Ipv6Address& address, std::size_t& index) {
  if (index > 6) return false;
  int numbers_seen = 0;
  while (cursor.current() != END) {
    if (numbers_seen > 0) {
      if (cursor.current() != '.' || numbers_seen >= 4) return false;
      cursor.advance();
    }
    if (!is_digit(cursor.current())) return false;
    int piece = -1;
    while (is_digit(cursor.current())) {
      const int number = cursor.current() - '0';
      if (piece == 0) return false;  // no leading zeros
      piece = piece < 0 ? number : piece * 10 + number;
      if (piece > 255) return false;
      cursor.advance();
    }
    address[index] = static_cast<std::uint16_t>(address[index] * 0x100 + piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++index;
  }
  return numbers_seen == 4;
}

// Moves the pieces after the "::" to the end, leaving zeros in the gap.
void expand_compression(Ipv6Address& address, std::size_t compress, std::size_t index) {
  std::size_t swaps = index - compress;
  std::size_t target = 7;
  while (target != 0 && swaps > 0) {
    std::swap(address[target], address[compress + swaps - 1]);
    --target;
    --swaps;
  }
}

// Start of the first longest run of two or more zero pieces, or 8 for none.
std::size_t compressed_run(const Ipv6Address& address) {
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }
  return best_start;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  std::size_t index = 0;
  std::optional<std::size_t> compress;
  Cursor cursor(text);
  if (cursor.current() == ':') {
    if (cursor.next() != ':') return std::nullopt;
    cursor.advance(2);
    compress = ++index;
  }
  while (cursor.current() != END) {
    if (index == 8) return std::nullopt;
    if (cursor.current() == ':') {
      if (compress) return std::nullopt;
      cursor.advance();
      compress = ++index;
      continue;
    }
    int value = 0;
    std::size_t length = 0;
    while (length < 4 && hex_digit(cursor.current()) >= 0) {
      value = value * 0x10 + hex_digit(cursor.current());
      cursor.advance();
      ++length;
    }
    if (cursor.current() == '.') {
      if (length == 0) return std::nullopt;
      cursor.back(length);
      if (!parse_ipv4_tail(cursor, address, index)) return std::nullopt;
      break;
    }
    if (cursor.current() == ':') {
      cursor.advance();
      if (cursor.current() == END) return std::nullopt;
    } else if (cursor.current() != END) {
      return std::nullopt;
    }
    address[index++] = static_cast<std::uint16_t>(value);
  }
  if (compress)
    expand_compression(address, *compress, index);
  else if (index != 8)
    return std::nullopt;
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  constexpr char HEX[] = "0123456789abcdef";
  const std::size_t compress = compressed_run(address);
  std::string out;
  bool skipping_zeros = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (skipping_zeros && address[i] == 0) continue;
    skipping_zeros = false;
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (address[i] >> shift) & 0xF;
      if (leading && digit == 0 && shift > 0) continue;
      leading = false;
      out += HEX[digit];
    }
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace kelvora::tracker::url
