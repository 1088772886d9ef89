// Opening a 15-page article (every page read, unpacked and descrambled), and
// one frame of a slide (a window of the TransitionBuffer onto the screen).
#include <benchmark/benchmark.h>

#include "tests/support/archive_writer.h"
#include "tests/support/reader_fixture.h"

namespace kelvo::fixture {
namespace {

// Pages with runs and literals mixed, as text pages have them.
ScreenPage text_like_page(int seed) {
  ScreenPage p = ScreenPage::filled(0x20, 0x07);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      if ((r * 7 + c * 3 + seed) % 5 != 0 && c < 72) p.set(r, c, std::uint8_t('a' + (r * 80 + c + seed) % 26), 0x07);
  return p;
}

std::vector<std::uint8_t> fifteen_page_issue() {
  ArchiveWriter w;
  FixtureEntry small{"First", {{ScreenPage::filled('x', 0x1F), 0, {}, {}}}, {}, {}};
  FixtureEntry big{"Fifteen pages", {}, {}, {}};
  for (int p = 0; p < 15; ++p) big.pages.push_back({text_like_page(p), 0, {}, {}});
  w.entries = {small, big};
  return w.build();
}

void BM_OpenFifteenPageArticle(benchmark::State& state) {
  Reader r(fifteen_page_issue(), "bench_open");
  if (!r.content().open_archive()) {
    state.SkipWithError("archive did not open");
    return;
  }
  r.content().reader.loaded_entry = 1;
  for (auto _ : state) {
    r.content().load_entry();
    benchmark::DoNotOptimize(r.content().page_image(15)[0]);
  }
}
BENCHMARK(BM_OpenFifteenPageArticle);

void BM_SlideFrame(benchmark::State& state) {
  Reader r(fifteen_page_issue(), "bench_slide");
  if (!r.content().open_archive()) {
    state.SkipWithError("archive did not open");
    return;
  }
  r.content().reader.loaded_entry = 1;
  r.content().load_entry();
  r.content().transition.put_left(r.content().page_image(1));
  r.content().transition.put_right(r.content().page_image(2));
  std::size_t w = 0;
  for (auto _ : state) {
    r.content().show_window(w);
    w = (w + 3) % 81;
  }
}
BENCHMARK(BM_SlideFrame);

}  // namespace
}  // namespace kelvo::fixture
