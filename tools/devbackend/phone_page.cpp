// The phone simulator page, served as one self-contained document.
#include "phone_page.hpp"

#include "routes.hpp"

namespace kelvora::devbackend {

void add_phone_page(httplib::Server& server) {
  server.Get("/phone", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(kPhonePage), "text/html; charset=utf-8");
  });
  server.Get("/",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/phone"); });
}

}  // namespace kelvora::devbackend
