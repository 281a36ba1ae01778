#include "shell/page_files.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.hpp"

namespace kelvora::shell {
namespace {

std::string compress(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(EmbeddedPage, EveryBuiltFileIsEmbeddedIdentically) {
  const std::filesystem::path dist = std::filesystem::path(KELVORA_BINARY_DIR) / "page-dist";
  std::span<const EmbeddedFile> files = embedded_page_files();
  ASSERT_EQ(files.size(), 27u);
  int fonts = 0;
  for (const EmbeddedFile& file : files) {
    ASSERT_TRUE(file.path.starts_with("/")) << file.path;
    EXPECT_LT(file.size, file.original_size + 64) << file.path;
    PageAnswer answer = answer_page_path(files, file.path);
    ASSERT_EQ(answer.status, 200) << file.path;
    EXPECT_EQ(answer.body, testing::read_file(dist / std::string(file.path.substr(1))))
        << file.path;
    if (answer.content_type.starts_with("font/")) ++fonts;
  }
  EXPECT_EQ(fonts, 24);
}

TEST(EmbeddedPage, AnswersByPath) {
  std::span<const EmbeddedFile> files = embedded_page_files();
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/", 200, "text/html; charset=utf-8"},
      {"", 200, "text/html; charset=utf-8"},
      {"/assets/app.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/style.css", 200, "text/css; charset=utf-8"},
      {"/assets/sora-latin-700-normal.woff2", 200, "font/woff2"},
      {"/assets/sora-latin-700-normal.woff", 200, "font/woff"},
      {"/index.htm", 404, "text/plain; charset=utf-8"},
      {"index.html", 404, "text/plain; charset=utf-8"},
      {"/assets/../index.html", 404, "text/plain; charset=utf-8"},
      {"/assets/style.src.css", 404, "text/plain; charset=utf-8"},
      {"/INDEX.HTML", 404, "text/plain; charset=utf-8"},
      {"/etc/passwd", 404, "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    PageAnswer answer = answer_page_path(files, c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.content_type, c.type) << c.path;
  }
  EXPECT_NE(answer_page_path(files, "/").body.find("<main id=\"app\""), std::string::npos);
}

TEST(Brotli, RefusesDamagedOrMislabelledStreams) {
  const std::string text(5000, 'k');
  const std::string packed = compress(text);
  auto bytes = [](const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  };
  EXPECT_EQ(decompress_brotli(bytes(packed), packed.size(), text.size()), text);
  EXPECT_EQ(decompress_brotli(bytes(packed), packed.size(), text.size() - 1), std::nullopt);
  EXPECT_EQ(decompress_brotli(bytes(packed), packed.size(), text.size() + 1), std::nullopt);
  EXPECT_EQ(decompress_brotli(bytes(packed), packed.size() / 2, text.size()), std::nullopt);
  std::string garbage = "not brotli at all";
  EXPECT_EQ(decompress_brotli(bytes(garbage), garbage.size(), 100), std::nullopt);
  const std::string empty = compress("");
  EXPECT_EQ(decompress_brotli(bytes(empty), empty.size(), 0), std::string());
  // A damaged embedded file is not served.
  const EmbeddedFile broken[] = {{"/index.html", bytes(garbage), garbage.size(), 10}};
  EXPECT_EQ(answer_page_path(broken, "/index.html").status, 404);
}

}  // namespace
}  // namespace kelvora::shell
