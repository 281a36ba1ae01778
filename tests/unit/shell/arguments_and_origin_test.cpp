#include <gtest/gtest.h>

#include <vector>

#include "shell/launch_args.hpp"
#include "shell/origin.hpp"

namespace kelvora::shell {
namespace {

bool hidden(std::vector<const char*> argv) {
  return has_hidden_argument(static_cast<int>(argv.size()), argv.data());
}

TEST(HiddenArgument, OnlyTheExactTextAnywhere) {
  EXPECT_TRUE(hidden({"kelvora", "--hidden"}));
  EXPECT_TRUE(hidden({"kelvora", "-v", "--hidden", "x"}));
  EXPECT_TRUE(hidden({"kelvora", "a", "b", "--hidden"}));
  EXPECT_TRUE(hidden({"--hidden"}));  // the program path counts too
  EXPECT_FALSE(hidden({"kelvora"}));
  EXPECT_FALSE(hidden({}));
  for (const char* near :
       {"--Hidden", "--HIDDEN", "x--hidden", "--hidden ", " --hidden", "--hidden=1", "-hidden",
        "--hid", "hidden", "--hidden\xFF", "\xFF--hidden", "--hidde\xC3\xAE"}) {
    EXPECT_FALSE(hidden({"kelvora", near})) << near;
  }
}

TEST(OwnOrigin, OnlyTheProgramsPage) {
  for (const char* uri :
       {"kelvora://app", "kelvora://app/", "kelvora://app/index.html",
        "kelvora://app/assets/app.js?x=1", "kelvora://app#top", "kelvora://app?q"}) {
    EXPECT_TRUE(is_own_origin_uri(uri)) << uri;
  }
  for (const char* uri : {"kelvora://app.evil/", "kelvora://application/", "kelvora://x@app/",
                          "kelvora://app:80/", "kelvora://other/index.html", "kelvora:app",
                          "http://app/", "http://127.0.0.1:54321/", "about:blank", "about:srcdoc",
                          "data:text/html,x", "file:///index.html", "", "kelvora://"}) {
    EXPECT_FALSE(is_own_origin_uri(uri)) << uri;
  }
}

}  // namespace
}  // namespace kelvora::shell
