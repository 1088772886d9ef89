// libFuzzer target: kelvo-make's issue reader (list, unpack) on arbitrary
// bytes. It must never crash or read outside the input; when it calls an
// issue whole, writing it again and reading that back gives the same issue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/issue_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvo::make;
  constexpr std::uint16_t kKey = 0x4B17;
  const ReadIssue read = read_issue(std::span(data, size), kKey);
  if (!read.whole()) return 0;
  const Issue issue = read.to_issue();
  if (issue.articles.empty() || issue.articles.size() > kMaxArticles) std::abort();
  const Bytes again = write_issue(issue, kKey);
  const ReadIssue reread = read_issue(again, kKey);
  if (!reread.whole() || write_issue(reread.to_issue(), kKey) != again) std::abort();
  return 0;
}
