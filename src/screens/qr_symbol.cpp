#include "screens/qr_symbol.hpp"

#include <qrcodegen.hpp>

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

QrSegment to_segment(const QrRun& run) {
  switch (run.mode) {
    case QrMode::numeric:
      return QrSegment::makeNumeric(run.text.c_str());
    case QrMode::alphanumeric:
      return QrSegment::makeAlphanumeric(run.text.c_str());
    case QrMode::byte:
      break;
  }
  return QrSegment::makeBytes(std::vector<std::uint8_t>(run.text.begin(), run.text.end()));
}

std::vector<std::string> module_rows(const QrCode& qr) {
  const int size = qr.getSize();
  std::vector<std::string> rows(static_cast<size_t>(size),
                                std::string(static_cast<size_t>(size), '.'));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (qr.getModule(x, y)) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  return rows;
}

// The symbol for the split planned for `range`, in the smallest version of
// that range that holds it; none when even its last version is too small.
// A run longer than its count field allows never fits such a range anyway.
std::optional<QrSymbol> encode_in_range(const std::string& text, VersionRange range) {
  SegmentPlan plan = plan_segments(text, range);
  std::vector<QrSegment> segments;
  for (const QrRun& run : plan.runs) segments.push_back(to_segment(run));
  try {
    const QrCode qr = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, range.first, range.last,
                                             /*mask=*/-1, /*boostEcl=*/false);
    return QrSymbol{qr.getVersion(), qr.getMask(), std::move(plan), module_rows(qr)};
  } catch (const qrcodegen::data_too_long&) {
    return std::nullopt;
  }
}

}  // namespace

std::string pairing_qr_content(std::string_view code) {
  return std::string(PAIRING_QR_PREFIX) + std::string(code);
}

std::optional<QrSymbol> encode_qr(std::string_view text) {
  const std::string content = common::sanitize_utf8(text);
  for (const VersionRange& range : QR_VERSION_RANGES)
    if (auto symbol = encode_in_range(content, range)) return symbol;
  return std::nullopt;
}

std::vector<std::string> qr_grid(std::string_view text) {
  auto symbol = encode_qr(text);
  return symbol ? std::move(symbol->rows) : std::vector<std::string>{};
}

}  // namespace kelvora::screens
