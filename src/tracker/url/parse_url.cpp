#include "tracker/url/parse_url.hpp"

#include <cstdint>
#include <string>

#include "common/ascii_text.hpp"
#include "common/utf8.hpp"
#include "tracker/url/host.hpp"
#include "tracker/url/path_segments.hpp"
#include "tracker/url/percent_encoding.hpp"

namespace kelvora::tracker::url {

namespace {

constexpr int END = -1;

enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_slash_or_backslash(int c) { return c == '/' || c == '\\'; }
bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Leading and trailing C0 controls and spaces go; tabs and newlines go
// wherever they are.
std::string prepare_input(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front())))
    input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back())))
    input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input)
    if (!is_tab_or_newline(c)) out += c;
  return out;
}

// One run of the state machine over the prepared input, byte by byte (every
// decision is made on ASCII; other bytes are only copied or escaped).
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  std::optional<Url> run() {
    for (;; ++pointer_) {
      if (!step(current())) return std::nullopt;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  int at(std::ptrdiff_t index) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return END;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(index)]);
  }
  int current() const { return at(pointer_); }
  int remaining(std::ptrdiff_t offset = 0) const { return at(pointer_ + 1 + offset); }
  bool special() const { return special_; }
  bool is_backslash_in_special(int c) const { return special() && c == '\\'; }
  PathSegments& segments() { return std::get<PathSegments>(url_.path); }

  // On `at_slash` the parser moves to `next`; otherwise the character is read
  // again as the first of the path.
  bool slash_or_path(bool at_slash, State next) {
    if (at_slash) {
      state_ = next;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return true;
  }
  void begin_query() {
    url_.query = "";
    state_ = State::query;
  }
  void begin_fragment() {
    url_.fragment = "";
    state_ = State::fragment;
  }

  bool step(int c) {
    switch (state_) {
      case State::scheme_start:
        return scheme_start(c);
      case State::scheme:
        return scheme(c);
      case State::special_authority_slashes:
        return special_authority_slashes(c);
      case State::special_authority_ignore_slashes:
        return special_authority_ignore_slashes(c);
      case State::path_or_authority:
        return path_or_authority(c);
      case State::authority:
        return authority(c);
      case State::host:
        return host(c);
      case State::port:
        return port(c);
      case State::file:
        return file(c);
      case State::file_slash:
        return file_slash(c);
      case State::file_host:
        return file_host(c);
      case State::path_start:
        return path_start(c);
      case State::path:
        return path(c);
      case State::opaque_path:
        return opaque_path(c);
      case State::query:
        return query(c);
      case State::fragment:
        return fragment(c);
    }
    return false;
  }

  bool scheme_start(int c) {
    // Without a base URL, input that does not start with a scheme fails.
    if (!is_ascii_alpha(c)) return false;
    buffer_ += common::ascii_lower(static_cast<char>(c));
    state_ = State::scheme;
    return true;
  }

  bool scheme(int c) {
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
      buffer_ += common::ascii_lower(static_cast<char>(c));
      return true;
    }
    if (c != ':') return false;
    url_.scheme = std::move(buffer_);
    buffer_.clear();
    special_ = url_.is_special();
    if (url_.scheme == "file") {
      state_ = State::file;
    } else if (special()) {
      state_ = State::special_authority_slashes;
    } else if (remaining() == '/') {
      state_ = State::path_or_authority;
      ++pointer_;
    } else {
      url_.path = std::string();
      state_ = State::opaque_path;
    }
    return true;
  }

  bool special_authority_slashes(int c) {
    state_ = State::special_authority_ignore_slashes;
    if (c == '/' && remaining() == '/')
      ++pointer_;
    else
      --pointer_;
    return true;
  }

  bool special_authority_ignore_slashes(int c) {
    if (!is_slash_or_backslash(c)) {
      state_ = State::authority;
      --pointer_;
    }
    return true;
  }

  bool path_or_authority(int c) { return slash_or_path(c == '/', State::authority); }

  bool authority(int c) {
    if (c == '@') {
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      append_userinfo();
      buffer_.clear();
    } else if (c == END || c == '/' || c == '?' || c == '#' || is_backslash_in_special(c)) {
      if (at_sign_seen_ && buffer_.empty()) return false;
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_ += static_cast<char>(c);
    }
    return true;
  }

  void append_userinfo() {
    for (char byte : buffer_) {
      if (byte == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password : url_.username;
      append_percent_encoded(target, static_cast<unsigned char>(byte), EncodeSet::userinfo);
    }
  }

  bool set_host(bool is_opaque) {
    const auto parsed = parse_host(buffer_, is_opaque);
    if (!parsed) return false;
    url_.host = serialize_host(*parsed);
    buffer_.clear();
    return true;
  }

  bool host(int c) {
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty() || !set_host(!special())) return false;
      state_ = State::port;
    } else if (c == END || c == '/' || c == '?' || c == '#' || is_backslash_in_special(c)) {
      --pointer_;
      if (special() && buffer_.empty()) return false;
      if (!set_host(!special())) return false;
      state_ = State::path_start;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_ += static_cast<char>(c);
    }
    return true;
  }

  bool port(int c) {
    if (is_ascii_digit(c)) {
      buffer_ += static_cast<char>(c);
      return true;
    }
    if (c != END && c != '/' && c != '?' && c != '#' && !is_backslash_in_special(c)) return false;
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 65535) return false;
      }
      const auto number = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme) == number)
        url_.port.reset();
      else
        url_.port = number;
      buffer_.clear();
    }
    state_ = State::path_start;
    --pointer_;
    return true;
  }

  bool file(int c) {
    url_.host = "";
    return slash_or_path(is_slash_or_backslash(c), State::file_slash);
  }

  bool file_slash(int c) { return slash_or_path(is_slash_or_backslash(c), State::file_host); }

  bool file_host(int c) {
    if (c != END && c != '/' && c != '\\' && c != '?' && c != '#') {
      buffer_ += static_cast<char>(c);
      return true;
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/" is a drive letter, not a host; the buffer carries on
      // as the first path segment.
      state_ = State::path;
      return true;
    }
    if (buffer_.empty()) {
      url_.host = "";
    } else {
      if (!set_host(false)) return false;
      if (url_.host == "localhost") url_.host = "";
    }
    state_ = State::path_start;
    return true;
  }

  bool path_start(int c) {
    if (special()) {
      state_ = State::path;
      if (!is_slash_or_backslash(c)) --pointer_;
    } else if (c == '?') {
      begin_query();
    } else if (c == '#') {
      begin_fragment();
    } else if (c != END) {
      state_ = State::path;
      if (c != '/') --pointer_;
    }
    return true;
  }

  bool path(int c) {
    const bool at_slash = c == '/' || is_backslash_in_special(c);
    if (c != END && !at_slash && c != '?' && c != '#') {
      append_percent_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::path);
      return true;
    }
    if (is_double_dot_segment(buffer_)) {
      shorten_path(url_.scheme, segments());
      if (!at_slash) segments().emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!at_slash) segments().emplace_back();
    } else {
      if (url_.scheme == "file" && segments().empty() && is_windows_drive_letter(buffer_))
        buffer_[1] = ':';
      segments().push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (c == '?') {
      begin_query();
    } else if (c == '#') {
      begin_fragment();
    }
    return true;
  }

  bool opaque_path(int c) {
    auto& text = std::get<std::string>(url_.path);
    if (c == '?') {
      begin_query();
    } else if (c == '#') {
      begin_fragment();
    } else if (c == ' ') {
      // A space before a query or fragment is escaped so that it survives
      // serialisation round trips.
      const int next = remaining();
      text += next == '?' || next == '#' ? "%20" : " ";
    } else if (c != END) {
      append_percent_encoded(text, static_cast<unsigned char>(c), EncodeSet::c0_control);
    }
    return true;
  }

  bool query(int c) {
    if (c == '#' || c == END) {
      const EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
      *url_.query += percent_encode(buffer_, set);
      buffer_.clear();
      if (c == '#') begin_fragment();
    } else {
      buffer_ += static_cast<char>(c);
    }
    return true;
  }

  bool fragment(int c) {
    if (c != END)
      append_percent_encoded(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::fragment);
    return true;
  }

  std::string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::scheme_start;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;  // the scheme is special; fixed once the scheme is read
  Url url_;
};

}  // namespace

std::optional<Url> parse_url(std::string_view input) {
  return Parser(prepare_input(common::sanitize_utf8(input))).run();
}

}  // namespace kelvora::tracker::url
