// classifyActivity (with the idle override, as the recorder calls it) per
// sample, over a mix of application and browser samples under every profile.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "session/classification.hpp"

namespace {

using kelvora::session::ActivityInput;

std::vector<ActivityInput> sample_mix() {
  const char* apps[] = {"com.microsoft.vscode",
                        "com.apple.finder",
                        "com.tinyspeck.slackmacgap",
                        "com.jetbrains.intellij.ce",
                        "com.figma.desktop",
                        "ru.keepcoder.telegram",
                        "com.apple.terminal",
                        "org.example.unlisted",
                        "app.kelvora.desktop",
                        "com.microsoft.word",
                        "",
                        "com.valvesoftware.steam"};
  struct Tab {
    const char* domain;
    const char* section;
  };
  const Tab tabs[] = {{"github.com", "kelvora"},
                      {"www.youtube.com", "watch"},
                      {"docs.google.com", "document"},
                      {"stackoverflow.com", "questions"},
                      {"www.instagram.com", "reels"},
                      {"news.ycombinator.com", ""},
                      {"en.wikipedia.org", "wiki"},
                      {"chatgpt.com", "c"},
                      {"acme.atlassian.net", "browse"},
                      {"www.tiktok.com", ""},
                      {"localhost", ""},
                      {"mail.example.org", "inbox"}};
  std::vector<ActivityInput> mix;
  for (const char* id : apps) mix.push_back({.appId = id});
  for (const Tab& tab : tabs)
    mix.push_back({.appId = "com.google.chrome", .domain = tab.domain, .section = tab.section});
  mix.push_back({.appId = "org.mozilla.firefox"});
  mix.push_back(
      {.appId = "com.apple.Safari", .domain = "", .section = "", .title = "Notion – Roadmap"});
  return mix;
}

void bm_classify_mix(benchmark::State& state) {
  const std::vector<ActivityInput> mix = sample_mix();
  const char* profiles[] = {"general", "code", "design", "study", "writing", "social"};
  std::size_t i = 0;
  for (auto _ : state) {
    const ActivityInput& input = mix[i % mix.size()];
    const char* profile = profiles[(i / mix.size()) % 6];
    benchmark::DoNotOptimize(
        kelvora::session::applyIdle(kelvora::session::classifyActivity(input, profile), 12.5));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_classify_mix);

// The longest scans: an unlisted application and an unlisted host under the
// profile with the longest lists.
void bm_classify_unlisted_general(benchmark::State& state) {
  const ActivityInput inputs[] = {{.appId = "org.example.unlisted.application"},
                                  {.appId = "com.google.chrome",
                                   .domain = "www.some-unlisted-site.example",
                                   .section = "page"}};
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(kelvora::session::classifyActivity(inputs[i++ & 1], "general"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_classify_unlisted_general);

}  // namespace
