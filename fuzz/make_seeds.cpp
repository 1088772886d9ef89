// Writes a few small, valid issues as seeds for content_fuzz:
//   content_fuzz_seeds DIR
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/support/archive_writer.h"

int main(int argc, char** argv) {
  using namespace kelvo::fixture;
  // Exits with 2 unless exactly one folder is given.
  if (argc != 2) {
    std::cerr << "usage: content_fuzz_seeds DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Builds the archive and writes its bytes to DIR/name, replacing any file already there.
  const auto save = [&](const char* name, const ArchiveWriter& w) {
    const auto bytes = w.build();
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  ArchiveWriter one;
  one.mz_pages = 1;
  one.mz_last_page_bytes = 32;
  one.entries.push_back({"One", {{ScreenPage::filled('a', 0x1E), 0x40, {}, {}}}, {}, {}});
  save("one_page", one);

  // Starts from a copy of the one-page archive and adds a two-page entry and an entry with no
  // pages.
  ArchiveWriter three = one;
  three.entries.push_back({"Two pages", {{ScreenPage::column_numbered('0', 0x2F), 0, {}, {}},
                                         {ScreenPage::filled(0xDB, 0x9C), 0x99, {}, {}}}, {}, {}});
  three.entries.push_back({"Empty", {}, {}, {}});
  three.directory_slack = 7;
  save("three_entries", three);

  ArchiveWriter many = one;
  // Fills the single entry up to sixteen copies of its first page.
  many.entries[0].pages.resize(16, many.entries[0].pages[0]);
  save("sixteen_pages", many);
  return 0;
}
