// Which pages kelvo-make preview shows: the pages of an issue as the reader
// shows them (an article's first 15), and the places a command line asks
// for, checked against them before the reader runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/preview_walk.h"

namespace kelvo::make {

// Per article in directory order, how many pages the reader shows of it.
std::vector<int> shown_page_counts(const ReadIssue& issue);

// The one page `article`, `page`; a ToolError naming `file` when the issue
// has no such article or page.
PagePlace one_page(const std::vector<int>& counts, int article, int page, const std::string& file);

// Every page in reading order, or every page of `only_article`; a ToolError
// naming `file` when there is no such article or nothing to show.
std::vector<PagePlace> every_page(const std::vector<int>& counts, std::optional<int> only_article,
                                  const std::string& file);

// "a02-p03": the article's and the page's numbers, as unpack names pages.
std::string page_label(const PagePlace& place);

}  // namespace kelvo::make
