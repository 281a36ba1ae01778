#include "tracker/url/idna.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "common/ascii_text.hpp"
#include "tracker/url/uts46_updates.hpp"

// ICU's UTS #46 implementation, the one the Chromium family uses, with the
// mapping changes of newer Unicode versions applied first. ICU always
// records the hyphen and length errors; a URL host ignores them (CheckHyphens
// and VerifyDnsLength are off), so they are masked out of the result.

namespace kelvora::tracker::url {

namespace {

constexpr uint32_t UTS46_OPTIONS = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                   UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE;

constexpr uint32_t IGNORED_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IdnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using Idna = std::unique_ptr<UIDNA, IdnaClose>;

// One converter per thread: it is immutable once opened, and opening it
// costs more than converting a name.
const UIDNA* uts46() {
  thread_local const Idna idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    Idna opened(uidna_openUTS46(UTS46_OPTIONS, &status));
    if (U_FAILURE(status)) opened.reset();
    return opened;
  }();
  return idna.get();
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::optional<std::string> icu_name_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (!idna || domain.size() > INT32_MAX / 4) return std::nullopt;
  // Mapping can grow a name (U+FDFA becomes 18 letters), and Punycode adds
  // its prefix per label; one retry with the reported size covers the rest.
  std::string out(domain.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~IGNORED_ERRORS) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  // An ASCII name is only lower-cased, as browsers do; its "xn--" labels are
  // not decoded.
  std::optional<std::string> ascii = is_ascii(domain)
                                         ? common::ascii_lowercase(domain)
                                         : icu_name_to_ascii(with_newer_uts46_mappings(domain));
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

}  // namespace kelvora::tracker::url
