// libFuzzer target: kelvo-make's readers of an author's files on arbitrary
// bytes. KELVO_FUZZ_READER picks one:
//   manifest_fuzz  the issue manifest (TOML) and its checks
//   text_fuzz      prose pages with their markup, word-wrapped and paginated
//   ansi_fuzz      ANSI art, with and without its SAUCE record
// A MakeError is the reader refusing the file, an ordinary outcome; anything
// else (a crash, a read outside the input, another exception) is a finding.
// What each reader returns must also hold together: pages within the limits
// the issue writer relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tools/kelvo-make/ansi_art.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/kelvo-make/text_pages.h"

using namespace kelvo::make;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
#if KELVO_FUZZ_READER == 1
    const Manifest manifest = parse_manifest(text, "fuzz.toml");
    if (manifest.articles.empty()) std::abort();  // the parser refuses an issue without articles
    for (const auto& article : manifest.articles)
      for (const auto& page : article.pages)
        if (page.source.empty()) std::abort();
#elif KELVO_FUZZ_READER == 2
    // Every page after the first comes from at least one byte of the text:
    // more pages than bytes is a layout that runs away without reading.
    if (layout_text(text, "fuzz.txt").size() > size + 1) std::abort();
#elif KELVO_FUZZ_READER == 3
    const std::span<const std::uint8_t> bytes(data, size);
    const AnsiReadResult art = read_ansi(bytes, "fuzz.ans");
    // The reader refuses art longer than an article holds.
    if (art.bit7_cells < 0 || art.pages.size() > std::size_t(kMaxPagesPerArticle)) std::abort();
    const auto stripped = strip_sauce(bytes);
    if (stripped.data() != data || stripped.size() > size) std::abort();
#else
#error "KELVO_FUZZ_READER: 1 manifest, 2 text, 3 ansi"
#endif
  } catch (const MakeError&) {
  }
  return 0;
}
