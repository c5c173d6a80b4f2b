// A whole download from a site described by a channel file: the GBK site of
// the test support, searched with a GBK keyword, its list and chapters read
// over several pages each, its advertising lines dropped and its refusal
// pages asked again, gives the book byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
// As a program written against the library includes it.
#include <bookspider/biquge.h>
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "channel_site.h"
#include "temp_work_dir.h"

namespace {

using testsite::CharsetDeclaration;
using testsite::TextLayout;

struct SiteCase {
  const char* name;
  CharsetDeclaration charset;
  TextLayout layout;
  int min_pages, max_pages;  // pages a chapter runs over
  int list_pages;
};

void PrintTo(const SiteCase& site_case, std::ostream* out) { *out << site_case.name; }

class ChannelSiteDownload : public InTempWorkDir, public testing::WithParamInterface<SiteCase> {};

TEST_P(ChannelSiteDownload, BookIsWholeWithoutTheSitesOwnLines) {
  const SiteCase& site_case = GetParam();
  testsite::ChannelSiteOptions options;
  options.chapters = 30;
  options.characters = 900;
  options.charset = site_case.charset;
  options.layout = site_case.layout;
  options.min_pages_per_chapter = site_case.min_pages;
  options.max_pages_per_chapter = site_case.max_pages;
  options.list_pages = site_case.list_pages;
  testsite::ChannelSite site(options);
  site.start();
  const bookspider::Channel channel = bookspider::read_channel(site.channel_file(), "gbk-site.toml");
  bookspider::BiQuGe spider(channel, patient_limits());

  // The keyword goes out in GBK: the site finds the book and the one whose name holds it.
  const std::vector<bookspider::BookRecord> hits = spider.search_book(site.book_name());
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].book_name, site.book_name());
  EXPECT_EQ(hits[0].book_url, site.book_url());
  EXPECT_EQ(hits[0].author, "顾南");
  EXPECT_EQ(hits[1].book_name, site.book_name() + "外传");

  const CapturedRun run = run_start(spider, site.book_name(), hits[0].book_url);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.chapter_count, site.chapter_count());
  const std::string book = bookspider::read_file(
      work() / bookspider::utf8_path(site.book_name()) /
      bookspider::utf8_path(site.book_name() + ".txt"));
  EXPECT_EQ(book, host_text(site.book_text()));
  for (const std::string_view line :
       {testsite::bookmark_ad, testsite::continued_ad, testsite::refusal_text}) {
    EXPECT_EQ(book.find(line), std::string::npos) << line;
  }

  // Every page of every chapter once, none followed from the chapter before,
  // and each refused page once more.
  const auto refused = site.refused_pages();
  EXPECT_FALSE(refused.empty());
  EXPECT_GE(run.report.refused, refused.size());
  for (std::size_t chapter = 0; chapter < site.chapter_count(); ++chapter) {
    for (int page = 1; page <= site.pages_of(chapter); ++page) {
      const testsite::ChannelSite::PageRef ref{chapter, page};
      const bool was_refused = std::find(refused.begin(), refused.end(), ref) != refused.end();
      EXPECT_EQ(site.attempts(ref), was_refused ? 2 : 1)
          << "chapter " << chapter + 1 << " page " << page;
    }
  }
  const testsite::ChannelSiteCounts counts = site.counts();
  EXPECT_EQ(counts.search, 1u);
  EXPECT_EQ(counts.list, static_cast<std::size_t>(site_case.list_pages));
  EXPECT_EQ(counts.refused, refused.size());
  EXPECT_EQ(counts.other, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, ChannelSiteDownload,
    testing::Values(
        SiteCase{"HeaderAndMeta", CharsetDeclaration::header_and_meta, TextLayout::line_breaks, 2, 3, 5},
        SiteCase{"MetaOnlyParagraphs", CharsetDeclaration::meta, TextLayout::paragraphs, 2, 3, 5},
        SiteCase{"HeaderOnly", CharsetDeclaration::header, TextLayout::line_breaks, 2, 3, 5},
        SiteCase{"HttpEquivMeta", CharsetDeclaration::http_equiv_meta, TextLayout::paragraphs, 2, 3, 5},
        SiteCase{"ChannelCharsetOnly", CharsetDeclaration::channel, TextLayout::line_breaks, 2, 3, 5},
        // Every page's "下一页" leads to the next chapter, and the list is one page.
        SiteCase{"OnePageEach", CharsetDeclaration::header_and_meta, TextLayout::line_breaks, 1, 1, 1}),
    [](const testing::TestParamInfo<SiteCase>& info) { return std::string(info.param.name); });

}  // namespace
