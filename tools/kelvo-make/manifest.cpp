/*
 * Turns a TOML manifest into an Issue in two steps. parse_manifest checks the text's shape: only
 * known keys, strings where strings belong, titles converted to code page 437 and kept within
 * kTitleMax, names fitting the entry's field, and every page a source with an optional picture.
 * Every error is thrown as a MakeError carrying the file, line and column. assemble_issue then
 * finds and loads each named file, turning every page source into one or more screens and sharing
 * identical pictures. manifest_text goes the other way, writing a manifest for an issue whose
 * pages and pictures have been saved as files.
 */
#include "tools/kelvo-make/manifest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <toml++/toml.h>

#include "program/memory_map.h"
#include "tools/kelvo-make/ansi_art.h"
#include "tools/kelvo-make/cp437.h"
#include "tools/kelvo-make/png_picture.h"
#include "tools/kelvo-make/song_files.h"
#include "tools/kelvo-make/text_pages.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

// Uses the start of the node's region, as toml++ records it, so messages point where the key or
// value begins.
SourcePos pos_of(const std::string& file, const toml::source_region& region) {
  return {file, static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

// Checks only this table's own keys, not those of tables inside it. The first unknown key throws,
// at the key's own position, and the message lists the known keys in the order given.
void check_keys(const toml::table& table, std::initializer_list<std::string_view> known,
                const std::string& file, const std::string& what) {
  for (auto&& [key, value] : table) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
      std::string list;
      for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      throw MakeError(pos_of(file, key.source()),
                      "unknown key '" + std::string(key.str()) + "' in " + what + " (known: " + list + ")");
    }
  }
}

// as_string is null for any other kind of node, so a number or a table gets the error at its own
// position.
std::string need_string(const toml::node& node, const std::string& file, const std::string& what) {
  if (const auto* s = node.as_string()) return s->get();
  throw MakeError(pos_of(file, node.source()), what + " must be a string");
}

// The entry's name field holds 12 characters and a NUL. The reader never
// reads it, so any printable name fits; an 8.3 name is what DOS would use.
bool valid_name_field(std::string_view name) {
  // Twelve characters leave the field's last byte for the NUL. Comparing as unsigned rejects
  // spaces, control characters, DEL and every byte of 0x80 or more, so "KEYS.TXT" passes, while
  // "MY FILE" and any UTF-8 name do not. An empty name passes.
  if (name.size() > 12) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

// A page is either a bare string, which gives only its source, or a table with a required source
// and optional picture, picture_form and own_font.
ManifestPage parse_page(const toml::node& node, const std::string& file) {
  ManifestPage page;
  page.where = pos_of(file, node.source());
  if (node.is_string()) {
    page.source = need_string(node, file, "a page");
  } else if (const auto* table = node.as_table()) {
    check_keys(*table, {"source", "picture", "picture_form", "own_font"}, file, "a page");
    const toml::node* source = table->get("source");
    if (!source) throw MakeError(page.where, "a page needs a source (.ans, .bin or .txt)");
    page.source = need_string(*source, file, "source");
    if (const toml::node* picture = table->get("picture")) page.picture = need_string(*picture, file, "picture");
    if (const toml::node* form = table->get("picture_form")) {
      page.picture_form = need_string(*form, file, "picture_form");
      // picture_form is checked against the two forms before it is checked for a picture. The
      // picture key is read first, so the order of the keys in the TOML does not matter.
      if (!picture_form_from_text(page.picture_form))
        throw MakeError(pos_of(file, form->source()),
                        "picture_form is \"640x480x16\" or \"320x200x256\", not \"" + page.picture_form + "\"");
      if (page.picture.empty()) throw MakeError(pos_of(file, form->source()), "picture_form without a picture");
    }
    if (const toml::node* own = table->get("own_font")) {
      if (!own->is_boolean()) throw MakeError(pos_of(file, own->source()), "own_font must be true or false");
      page.own_font = own->as_boolean()->get();
    }
  } else {
    throw MakeError(page.where, "a page is a file name or a table { source = ..., picture = ... }");
  }
  // Catches an empty source given either as a bare string or in a table.
  if (page.source.empty()) throw MakeError(page.where, "a page's source is empty");
  return page;
}

// The extension keeps its dot, so "ART.ANS" gives ".ans". A name without an extension gives "",
// which later fails every page kind.
std::string lower_extension(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// An absolute name is tried as it stands. A relative one is tried in base, then in each search
// directory in order, and the first that exists wins. The error_code form makes a failed check
// count as not found instead of throwing.
std::filesystem::path resolve(const std::string& name, const std::filesystem::path& base,
                              const std::vector<std::filesystem::path>& search, const SourcePos& where) {
  std::error_code ec;
  const std::filesystem::path given(name);
  if (given.is_absolute()) {
    if (std::filesystem::exists(given, ec)) return given;
  } else {
    if (std::filesystem::exists(base / given, ec)) return base / given;
    for (const auto& dir : search)
      if (std::filesystem::exists(dir / given, ec)) return dir / given;
  }
  // The message lists base, or "." when it is empty, and the search directories, even for an
  // absolute name.
  std::string looked = base.empty() ? "." : base.string();
  for (const auto& dir : search) looked += ", " + dir.string();
  throw MakeError(where, "cannot find '" + name + "' (looked in " + looked + ")");
}

std::string toml_quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

Manifest parse_manifest(std::string_view text, const std::string& file) {
  toml::table root;
  try {
    // toml++'s parse errors are turned into MakeError, so every caller handles one kind of error
    // with a position.
    root = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    throw MakeError(pos_of(file, e.source()), std::string(e.description()));
  }
  check_keys(root, {"music", "article"}, file, "the manifest");
  Manifest manifest;
  if (const toml::node* music = root.get("music")) {
    manifest.music = need_string(*music, file, "music");
    manifest.music_at = pos_of(file, music->source());
    if (manifest.music.empty()) throw MakeError(manifest.music_at, "music names no file");
  }
  const toml::node* list = root.get("article");
  // There is no node to point at, so the position names only the file.
  if (!list) throw MakeError(SourcePos{file}, "no [[article]]: an issue needs at least one article");
  const toml::array* articles = list->as_array();
  if (!articles) throw MakeError(pos_of(file, list->source()), "'article' must be a list of [[article]] tables");
  if (articles->empty()) throw MakeError(pos_of(file, list->source()), "an issue needs at least one article");
  // The error points at the first article past kMaxArticles, the first one that does not fit.
  if (articles->size() > kMaxArticles)
    throw MakeError(pos_of(file, (*articles)[kMaxArticles].source()),
                    std::to_string(articles->size()) + " articles; the reader's directory holds 99");

  int number = 0;
  for (const toml::node& node : *articles) {
    ++number;
    const toml::table* table = node.as_table();
    const SourcePos where = pos_of(file, node.source());
    if (!table) throw MakeError(where, "each article must be a table");
    check_keys(*table, {"title", "name", "pages"}, file, "an article");
    ManifestArticle article;
    article.where = where;
    const toml::node* title = table->get("title");
    if (!title) throw MakeError(where, "article " + std::to_string(number) + " has no title");
    const std::string utf8 = need_string(*title, file, "title");
    const SourcePos title_at = pos_of(file, title->source());
    // Columns inside the title count from its opening quote.
    SourcePos first_char = title_at;
    ++first_char.column;
    // The UTF-8 is checked and its findings collected in the manifest's diagnostics before it is
    // converted.
    check_utf8_text(utf8, first_char, manifest.diagnostics);
    article.title = utf8_to_cp437(utf8, first_char);
    // The length is counted after conversion, one byte per character, so "é" counts once though
    // UTF-8 takes two bytes for it.
    if (article.title.size() > kTitleMax)
      throw MakeError(title_at, "article " + std::to_string(number) + " \"" + utf8 + "\": its title has " +
                                    std::to_string(article.title.size()) + " characters, at most 40 fit");
    // A title of exactly kTitleMax characters is accepted, with a warning.
    if (article.title.size() == kTitleMax)
      manifest.diagnostics.warn(title_at, "article " + std::to_string(number) + ": the title has 40 characters; the "
                                          "menu shows the first 39 (the title bar shows all 40)");
    if (const toml::node* name = table->get("name")) {
      article.file_name = need_string(*name, file, "name");
      if (!valid_name_field(article.file_name))
        throw MakeError(pos_of(file, name->source()),
                        "'" + article.file_name + "' does not fit the entry's name field "
                        "(at most 12 printable ASCII characters, like an 8.3 name)");
    }
    const toml::node* pages = table->get("pages");
    if (!pages) throw MakeError(where, "article " + std::to_string(number) + " \"" + utf8 + "\" has no pages");
    const toml::array* page_list = pages->as_array();
    if (!page_list) throw MakeError(pos_of(file, pages->source()), "'pages' must be a list");
    if (page_list->empty())
      throw MakeError(pos_of(file, pages->source()),
                      "article " + std::to_string(number) + " \"" + utf8 + "\" has no pages (pages = [])");
    // Any page's error aborts the whole parse, so a Manifest that is returned holds only checked
    // pages.
    for (const toml::node& page : *page_list) article.pages.push_back(parse_page(page, file));
    manifest.articles.push_back(std::move(article));
  }
  return manifest;
}

namespace {

// An article holds at most 15 pages of 80x25 cells; a page source of more
// than this, even with its markup or escape codes, cannot fit in one.
constexpr std::uint64_t kMaxPageSourceBytes = 4u << 20;
// The largest PCX the reader shows, 640x480 in four planes, takes 307,200
// bytes at the worst run-length coding, plus header and palette; a PNG to be
// fitted to it may be a large photograph.
constexpr std::uint64_t kMaxPictureFileBytes = 64u << 20;

}  // namespace

Issue assemble_issue(const Manifest& manifest, const std::filesystem::path& base,
                     const std::vector<std::filesystem::path>& search, Diagnostics& diagnostics) {
  Issue issue;
  // The song comes first. An empty music value means no song of the manifest's own.
  if (!manifest.music.empty()) {
    const std::filesystem::path path = resolve(manifest.music, base, search, manifest.music_at);
    SongFile song = load_song_file(path.string());
    // The song loader's notes become warnings placed at the song file's path.
    for (const std::string& note : song.notes) diagnostics.warn(SourcePos{path.string()}, note);
    if (song.image.size() > memory_map::kModuleMaxBytes)
      throw MakeError(manifest.music_at, "the song's module image has " + std::to_string(song.image.size()) +
                                             " bytes; the reader's load image holds " +
                                             std::to_string(memory_map::kModuleMaxBytes) + " for its song");
    issue.song = std::move(song.image);
  }
  int number = 0;
  for (const ManifestArticle& source_article : manifest.articles) {
    ++number;
    IssueArticle article{source_article.title, source_article.file_name, {}};
    for (const ManifestPage& page : source_article.pages) {
      const std::filesystem::path path = resolve(page.source, base, search, page.where);
      const std::string name = path.string();
      const std::string ext = lower_extension(path);
      // The read is capped at kMaxPageSourceBytes, so an oversized source fails here, not while it
      // is laid out.
      const Bytes data = toolkit::read_file(path, kMaxPageSourceBytes, page.where);
      std::vector<ScreenPage> screens;
      // The page kind is chosen by the lowercased extension alone. Any other extension throws
      // below.
      if (ext == ".ans") {
        AnsiReadResult art = read_ansi(data, name);
        if (art.utf8) diagnostics.note(SourcePos{name}, "UTF-8 art (it has box drawing): converted to code page 437");
        // The bit-7 warning is left out when the page sets own_font, which marks those cells as
        // meant.
        if (art.bit7_cells > 0 && !page.own_font)
          diagnostics.warn(art.first_bit7,
                           std::to_string(art.bit7_cells) +
                               (art.sauce.ice_colours
                                    ? " cell(s) have a bright background (its SAUCE record asks for iCE colours): the "
                                    : " cell(s) blink or have a bright background (attribute bit 7): the ") +
                               "magazine shows them in its own font, ink from the background. Set "
                               "own_font = true on the page if that is meant");
        // The SAUCE record's font and width: the reader draws 80 columns in
        // its 8x16 ROM font (and its own), whatever the art was drawn for.
        // Lines wrap where the art was drawn to wrap; what lies behind the
        // page's 80 columns is lost, and said so.
        if (!art.sauce.font.empty() && art.sauce.font != "IBM VGA" && art.sauce.font != "IBM VGA 437")
          diagnostics.warn(SourcePos{name}, "its SAUCE record asks for the font \"" + art.sauce.font +
                                                "\"; the reader shows the art in its 8x16 code page 437 font");
        // The same sentence starts both the cut warning and the width note.
        const std::string drawn = "its SAUCE record says it was drawn " + std::to_string(art.columns) +
                                  " columns wide; its lines wrap at column " + std::to_string(art.columns);
        // Cut cells get a warning at the first one. With nothing cut, a width other than
        // kPageColumns only gets a note.
        if (art.cut_cells > 0)
          diagnostics.warn(art.first_cut, drawn + ", and the page shows columns 1 to 80: " +
                                               std::to_string(art.cut_cells) +
                                               " cell(s) behind column 80 are cut, the first written here");
        else if (art.columns != kPageColumns)
          diagnostics.note(SourcePos{name}, drawn + (art.columns > kPageColumns
                                                         ? "; nothing is drawn behind the page's column 80"
                                                         : ", as it was drawn"));
        screens = std::move(art.pages);
      } else if (ext == ".bin") {
        // A raw screen must be exactly kPageCells * 2 bytes, and it is copied into the cells
        // unchanged.
        if (data.size() != kPageCells * 2)
          throw MakeError(SourcePos{name}, "a raw screen is 4000 bytes (80 x 25 cells of character and "
                                           "attribute); this one has " + std::to_string(data.size()));
        ScreenPage screen;
        std::copy(data.begin(), data.end(), screen.cells.begin());
        screens.push_back(screen);
      } else if (ext == ".txt") {
        // A text source may be laid out over several screens.
        screens = layout_text(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), name,
                              diagnostics);
      } else {
        throw MakeError(page.where, "'" + page.source + "': a page is .ans, .bin or .txt");
      }
      int picture = -1;
      if (!page.picture.empty()) {
        const std::filesystem::path pic_path = resolve(page.picture, base, search, page.where);
        const Bytes bytes = toolkit::read_file(pic_path, kMaxPictureFileBytes, page.where);
        Picture decoded;
        // PNG is recognised by the file's content, not its extension. Anything else is read as
        // PCX.
        if (looks_like_png(bytes)) {
          const RgbImage image = read_png(bytes, pic_path.string());
          // parse_page already checked picture_form, so the optional holds a value whenever the
          // text is not empty.
          const PictureKind kind =
              page.picture_form.empty() ? default_form(image) : *picture_form_from_text(page.picture_form);
          const PictureConversion converted = picture_from_image(image, kind);
          diagnostics.note(SourcePos{pic_path.string()}, picture_conversion_text(image, converted));
          decoded = converted.picture;
        } else {
          decoded = read_pcx_file(bytes, pic_path.string());
        }
        // Pictures are shared by value. If pages 1 and 3 both name logo.pcx, they both get index 0
        // and issue.pictures holds it once, so pictures stay in order of first use.
        const auto same = std::find(issue.pictures.begin(), issue.pictures.end(), decoded);
        picture = static_cast<int>(same - issue.pictures.begin());
        if (same == issue.pictures.end()) issue.pictures.push_back(std::move(decoded));
      }
      // Only the first screen made from a source carries its picture. Later screens from the same
      // .txt or .ans get -1.
      for (std::size_t k = 0; k < screens.size(); ++k)
        article.pages.push_back({screens[k], k == 0 ? picture : -1});
    }
    // Pages are counted after every source is expanded, since one source can make several pages.
    if (article.pages.size() > static_cast<std::size_t>(kMaxPagesPerArticle))
      throw MakeError(source_article.where,
                      "article " + std::to_string(number) + " \"" + cp437_to_utf8(article.title) + "\" has " +
                          std::to_string(article.pages.size()) + " pages; the reader holds 15 per article");
    issue.articles.push_back(std::move(article));
  }
  return issue;
}

// The inverse of parse_manifest for an unpacked issue. music is written only when a song is
// carried, and name only when the stored one is not empty. Titles go back to UTF-8, and each page
// becomes an inline table naming its file and, when it has one, its picture.
std::string manifest_text(const Issue& issue, const std::string& comment, const std::string& song_file,
                          std::string (*page_file)(std::size_t, std::size_t),
                          std::string (*picture_file)(std::size_t)) {
  std::string out = "# " + comment + "\n";
  if (!issue.song.empty()) out += "\nmusic = " + toml_quote(song_file) + "\n";
  for (std::size_t a = 0; a < issue.articles.size(); ++a) {
    const IssueArticle& article = issue.articles[a];
    out += "\n[[article]]\n";
    out += "title = " + toml_quote(cp437_to_utf8(article.title)) + "\n";
    if (!article.file_name.empty()) out += "name = " + toml_quote(article.file_name) + "\n";
    out += "pages = [";
    for (std::size_t p = 0; p < article.pages.size(); ++p) {
      out += "\n  { source = " + toml_quote(page_file(a, p));
      if (article.pages[p].picture >= 0)
        out += ", picture = " + toml_quote(picture_file(static_cast<std::size_t>(article.pages[p].picture)));
      // TOML arrays allow a trailing comma, so every page line ends with one.
      out += " },";
    }
    out += article.pages.empty() ? "]\n" : "\n]\n";
  }
  return out;
}

}  // namespace kelvo::make
