// The pairing screen is rebuilt every second while the computer is unlinked,
// and each build encodes the QR symbol again. These measure that cost.
#include <benchmark/benchmark.h>

#include "screens/pairing_screen.hpp"
#include "screens/qr_symbol.hpp"

namespace {

using namespace kelvora::screens;

PairingScreenInput pairing_input() {
  return {kelvora::link::PairingCode{"K7QX2M9B", "secret", 1'700'000'600'000}, std::nullopt,
          1'700'000'055'000};
}

void bm_qr_grid_for_an_eight_character_code(benchmark::State& state) {
  const std::string content = pairing_qr_content("K7QX2M9B");
  for (auto _ : state) benchmark::DoNotOptimize(qr_grid(content));
}
BENCHMARK(bm_qr_grid_for_an_eight_character_code);

void bm_pairing_screen_tree(benchmark::State& state) {
  const PairingScreenInput input = pairing_input();
  for (auto _ : state) benchmark::DoNotOptimize(renderPairingScreen(input));
}
BENCHMARK(bm_pairing_screen_tree);

// The tree as the page receives it: built and written out as JSON text.
void bm_pairing_screen_tree_as_json_text(benchmark::State& state) {
  const PairingScreenInput input = pairing_input();
  for (auto _ : state) benchmark::DoNotOptimize(renderPairingScreen(input).dump());
}
BENCHMARK(bm_pairing_screen_tree_as_json_text);

}  // namespace
