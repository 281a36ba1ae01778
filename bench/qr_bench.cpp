// The pairing screen is rebuilt every second while the computer is unlinked,
// and each build encodes the QR symbol again. These measure that cost.
#include <benchmark/benchmark.h>

#include "screens/pairing_screen.hpp"
#include "screens/qr_symbol.hpp"

namespace {

using namespace kelvora::screens;

PairingScreenInput pairingInput() {
  return {kelvora::link::PairingCode{"K7QX2M9B", "secret", 1'700'000'600'000}, std::nullopt,
          1'700'000'055'000};
}

void BM_QrGridForAnEightCharacterCode(benchmark::State& state) {
  const std::string content = pairingQrContent("K7QX2M9B");
  for (auto _ : state) benchmark::DoNotOptimize(qrGrid(content));
}
BENCHMARK(BM_QrGridForAnEightCharacterCode);

void BM_PairingScreenTree(benchmark::State& state) {
  const PairingScreenInput input = pairingInput();
  for (auto _ : state) benchmark::DoNotOptimize(renderPairingScreen(input));
}
BENCHMARK(BM_PairingScreenTree);

// The tree as the page receives it: built and written out as JSON text.
void BM_PairingScreenTreeAsJsonText(benchmark::State& state) {
  const PairingScreenInput input = pairingInput();
  for (auto _ : state) benchmark::DoNotOptimize(renderPairingScreen(input).dump());
}
BENCHMARK(BM_PairingScreenTreeAsJsonText);

}  // namespace
