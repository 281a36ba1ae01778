// qr TEXT [--png FILE]: the QR Code of TEXT exactly as given (for the pairing
// symbol pass the whole address, "kelvora://settings/computer?code=" and the
// code). Prints the module rows, '#' dark and '.' light; with --png also
// writes the 148 by 148 pixel image that the pairing screen shows.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "commands.hpp"
#include "screens/png.hpp"
#include "screens/qr_image.hpp"
#include "screens/qr_symbol.hpp"

namespace kelvora::dev {
namespace {

struct QrArgs {
  std::string text;
  std::optional<std::string> png_path;
};

std::optional<QrArgs> parse_args(const Args& args) {
  QrArgs out;
  bool have_text = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--png") {
      if (i + 1 >= args.size() || out.png_path) return std::nullopt;
      out.png_path = args[++i];
    } else if (!have_text) {
      out.text = args[i];
      have_text = true;
    } else {
      return std::nullopt;
    }
  }
  if (!have_text) return std::nullopt;
  return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

int run_qr(const Args& args) {
  const auto parsed = parse_args(args);
  if (!parsed) {
    std::fputs("usage: kelvora-dev qr TEXT [--png FILE]\n", stderr);
    return 2;
  }
  const std::vector<std::string> rows = screens::qr_grid(parsed->text);
  if (rows.empty()) {
    std::fputs("kelvora-dev qr: the text is too long for a QR Code at level M\n", stderr);
    return 1;
  }
  if (parsed->png_path) {
    const std::string png = screens::encode_png(screens::qr_image(rows));
    if (png.empty() || !write_file(*parsed->png_path, png)) {
      std::fprintf(stderr, "kelvora-dev qr: could not write %s\n", parsed->png_path->c_str());
      return 1;
    }
  }
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace kelvora::dev
