// libFuzzer over an arbitrary "kelvo17.exe": open it, then open every entry
// and turn every page, forward, backward and by the function keys. Any
// fault of the machine (an access outside memory) or of the sanitizers is a
// finding; a failed open is an ordinary outcome.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/content/reader_fixture.h"

namespace {

void read_everything(kelvo::Content& c) {
  c.start_reading();
  const std::uint16_t last = c.reader.last_entry_index;
  for (std::uint16_t e = 0; e <= last; ++e) {
    if (e > 0) {
      c.select_next_entry();
      c.open_selected_entry();
    }
    const std::uint16_t pages = c.loaded_page_count();
    for (std::uint16_t p = 0; p < pages; ++p) c.next_page();
    for (std::uint16_t p = 0; p < pages; ++p) c.previous_page();
    for (std::uint16_t n = 12; n >= 1; --n) c.go_to_page(n);
  }
  for (std::uint16_t e = 0; e <= last; ++e) c.select_previous_entry();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  // A file of no bytes stands for "no file" in the fixture; that case is the tests'.
  if (file.empty()) return 0;
  kelvo::fixture::Reader reader(file, "fuzz", {.fades_off = true});
  if (reader.content().open_archive()) read_everything(reader.content());
  return 0;
}
