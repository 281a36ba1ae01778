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
  std::optional<std::string> pngPath;
};

std::optional<QrArgs> parseArgs(const Args& args) {
  QrArgs out;
  bool haveText = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--png") {
      if (i + 1 >= args.size() || out.pngPath) return std::nullopt;
      out.pngPath = args[++i];
    } else if (!haveText) {
      out.text = args[i];
      haveText = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveText) return std::nullopt;
  return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

int run_qr(const Args& args) {
  const auto parsed = parseArgs(args);
  if (!parsed) {
    std::fputs("usage: kelvora-dev qr TEXT [--png FILE]\n", stderr);
    return 2;
  }
  const std::vector<std::string> rows = screens::qrGrid(parsed->text);
  if (rows.empty()) {
    std::fputs("kelvora-dev qr: the text is too long for a QR Code at level M\n", stderr);
    return 1;
  }
  if (parsed->pngPath) {
    const std::string png = screens::encodePng(screens::qrImage(rows));
    if (png.empty() || !writeFile(*parsed->pngPath, png)) {
      std::fprintf(stderr, "kelvora-dev qr: could not write %s\n", parsed->pngPath->c_str());
      return 1;
    }
  }
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace kelvora::dev
