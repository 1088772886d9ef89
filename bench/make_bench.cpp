// kelvo-make's speed: building the sample issue from its sources (manifest,
// text layout, ANSI art, picture checks, shortest packing, scrambling), the
// shortest packing of one page on its own, and previews of every page of
// the sample issue from one run of the reader (the frames alone, and on a
// contact sheet).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "formats/archive_key.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/page_coding.h"
#include "tools/kelvo-make/preview_pages.h"
#include "tools/kelvo-make/preview_sheet.h"
#include "tools/kelvo-make/preview_walk.h"
#include "tools/toolkit/files.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvo::make;

void BM_BuildSampleIssue(benchmark::State& state) {
  const fs::path manifest_path = fs::path(KELVO_SOURCE_DIR) / "magazine/issue.toml";
  const std::vector<fs::path> search = {fs::path(KELVO_BINARY_DIR) / "generated/pictures"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Bytes text = kelvo::toolkit::read_file(manifest_path);
    const Manifest manifest =
        parse_manifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                       manifest_path.string());
    Diagnostics diagnostics;
    const Issue issue = assemble_issue(manifest, manifest_path.parent_path(), search, diagnostics);
    const Bytes file = write_issue(issue, kelvo::formats::kDefaultArchiveKey);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["issue_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildSampleIssue)->Unit(benchmark::kMillisecond);

void BM_PackPage(benchmark::State& state) {
  ScreenPage page;
  const std::string text = "Run-length packing keeps a page of prose to a quarter of its size. ";
  for (int r = 1; r < 24; ++r)
    for (int c = 2; c < 78; ++c) page.ch(r, c) = static_cast<std::uint8_t>(text[(r * 76 + c) % text.size()]);
  const Bytes planes = page_planes(page, kelvo::formats::kDefaultArchiveKey);
  for (auto _ : state) {
    const Bytes packed = pack_rle(planes);
    benchmark::DoNotOptimize(packed.data());
  }
}
BENCHMARK(BM_PackPage)->Unit(benchmark::kMicrosecond);

// Every page of the sample issue; with state.range(0) the frames go onto a
// contact sheet (written to /dev/null), without it they are only handed over.
void BM_PreviewEveryPage(benchmark::State& state) {
  const std::string issue = std::string(KELVO_BINARY_DIR) + "/kelvo17.exe";
  const auto key = kelvo::formats::kDefaultArchiveKey;
  const std::vector<PagePlace> places =
      every_page(shown_page_counts(read_issue(kelvo::toolkit::read_file(issue), key)), std::nullopt, issue);
  for (auto _ : state) {
    std::optional<ContactSheet> sheet;
    if (state.range(0)) sheet.emplace("/dev/null", "sheet", places.size());
    walk_pages(issue, issue, key, places, [&](std::size_t, const PagePlace& place, const kelvo::platform::Frame& frame) {
      if (sheet) sheet->add(page_label(place), frame);
      benchmark::DoNotOptimize(frame.pixels.data());
    });
    if (sheet) sheet->finish();
  }
  state.counters["pages"] = static_cast<double>(places.size());
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(places.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewEveryPage)->ArgName("sheet")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
