#pragma once
// Owning handles for libcurl's objects, and reading one part of a parsed URL.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace kelvora::link {

// libcurl's release function for one kind of handle (CURL, CURLSH and CURLM
// are all void, so the kind is the function, not the type).
template <auto Release>
struct CurlRelease {
  template <typename T>
  void operator()(T* handle) const {
    Release(handle);
  }
};
using CurlEasy = std::unique_ptr<CURL, CurlRelease<&curl_easy_cleanup>>;
using CurlShare = std::unique_ptr<CURLSH, CurlRelease<&curl_share_cleanup>>;
using CurlMulti = std::unique_ptr<CURLM, CurlRelease<&curl_multi_cleanup>>;
using CurlList = std::unique_ptr<curl_slist, CurlRelease<&curl_slist_free_all>>;
using CurlUrl = std::unique_ptr<CURLU, CurlRelease<&curl_url_cleanup>>;
using CurlText = std::unique_ptr<char, CurlRelease<&curl_free>>;

// `text` parsed as an absolute URL; none when libcurl does not take it.
inline CurlUrl parse_curl_url(const std::string& text) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

// One part of a parsed URL; none when the URL has no such part.
inline std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText owned(raw);
  return std::string(owned.get());
}

}  // namespace kelvora::link
