// reduce_address over a mix of addresses as browsers report them: mostly
// ASCII hosts with paths and queries, some ports, IP hosts, punycode and
// Unicode hosts, and a few that reduce to nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "tracker/url/reduce_address.hpp"

namespace {

constexpr std::array<std::string_view, 16> TAB_ADDRESSES = {
    "https://github.com/kelvora/desktop/pull/42/files",
    "https://www.google.com/search?q=focus+timer&oq=focus&sourceid=chrome&ie=UTF-8",
    "https://mail.google.com/mail/u/0/#inbox",
    "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s",
    "https://docs.example.org/en/stable/reference/api.html#section-3",
    "https://stackoverflow.com/questions/123456/how-to-parse-a-url-in-c",
    "http://localhost:5173/",
    "http://127.0.0.1:54321/rest/v1/rpc/desktop_poll",
    "https://[2001:db8::1]:8443/status",
    "https://xn--bcher-kva.de/Buch/Seite%201",
    "https://b\xC3\xBC"
    "cher.example/caf\xC3\xA9",
    "https://www.figma.com/file/AbCdEf123/Design-System?node-id=1%3A2",
    "https://news.ycombinator.com/item?id=40000000",
    "chrome://settings/",
    "about:blank",
    "file:///Users/someone/Documents/notes.txt",
};

void bm_reduce_address_mix(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view address : TAB_ADDRESSES)
      benchmark::DoNotOptimize(kelvora::tracker::reduce_address(address));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(TAB_ADDRESSES.size()));
}
BENCHMARK(bm_reduce_address_mix);

void bm_reduce_address_one(benchmark::State& state) {
  const std::string_view address = TAB_ADDRESSES[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(kelvora::tracker::reduce_address(address));
}
BENCHMARK(bm_reduce_address_one)->DenseRange(0, 15);
}  // namespace
