/*
 * Turns an issue into the number of pages a preview can reach in each article, and checks
 * command-line page choices against those counts. shown_page_counts caps each article at
 * kMaxPagesPerArticle. one_page and every_page take that vector and throw a MakeError naming the
 * file before anything is rendered. page_label reuses the name unpack gives a page, without its
 * extension.
 */
#include "tools/kelvo-make/preview_pages.h"

#include <algorithm>

#include "tools/kelvo-make/ansi_art.h"
#include "tools/kelvo-make/diagnostics.h"
#include "tools/kelvo-make/unpack.h"

namespace kelvo::make {
namespace {

void check_article(const std::vector<int>& counts, int article, const std::string& file) {
  // Checked first, so the range message below never reports articles 0 to -1.
  if (counts.empty()) throw MakeError(SourcePos{file}, "has no article to show ('kelvo-make list " + file + "' tells why)");
  if (article < 0 || static_cast<std::size_t>(article) >= counts.size())
    throw MakeError(SourcePos{file}, "there is no article " + std::to_string(article) + "; the issue has articles 0 to " +
                                         std::to_string(static_cast<int>(counts.size()) - 1));
  // A zero count comes from an article whose page_count is 0; such an article is in range but has
  // nothing to show.
  if (counts[static_cast<std::size_t>(article)] == 0)
    throw MakeError(SourcePos{file}, "article " + std::to_string(article) + " has no pages to show");
}

}  // namespace

std::vector<int> shown_page_counts(const ReadIssue& issue) {
  std::vector<int> counts;
  for (const ReadArticle& article : issue.articles)
    counts.push_back(std::min(static_cast<int>(article.page_count), kMaxPagesPerArticle));
  return counts;
}

PagePlace one_page(const std::vector<int>& counts, int article, int page, const std::string& file) {
  check_article(counts, article, file);
  const int pages = counts[static_cast<std::size_t>(article)];
  if (page < 1 || page > pages)
    throw MakeError(SourcePos{file}, "article " + std::to_string(article) + " has " + std::to_string(pages) +
                                         (pages == 1 ? " page" : " pages") + "; there is no page " +
                                         std::to_string(page));
  return {article, page};
}

std::vector<PagePlace> every_page(const std::vector<int>& counts, std::optional<int> only_article,
                                  const std::string& file) {
  // With no article asked for, only an empty issue goes through check_article, to get the
  // no-article message; value_or(0) matters only there.
  if (only_article || counts.empty()) check_article(counts, only_article.value_or(0), file);
  std::vector<PagePlace> places;
  for (std::size_t a = 0; a < counts.size(); ++a) {
    if (only_article && static_cast<int>(a) != *only_article) continue;
    for (int p = 1; p <= counts[a]; ++p) places.push_back({static_cast<int>(a), p});
  }
  // Reached only without only_article, when every count is zero, e.g. {0, 0}.
  if (places.empty()) throw MakeError(SourcePos{file}, "the issue has no pages to show");
  return places;
}

std::string page_label(const PagePlace& place) {
  const std::string unpacked = unpacked_page_name(static_cast<std::size_t>(place.article),
                                                  static_cast<std::size_t>(place.page - 1));
  // page - 1 because unpack counts pages from 0 and PagePlace from 1; rfind cuts at the last dot,
  // and a name without one comes back whole.
  return unpacked.substr(0, unpacked.rfind('.'));
}

}  // namespace kelvo::make
