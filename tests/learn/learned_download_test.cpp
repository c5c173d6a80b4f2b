#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/learn/learned_channel_file.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/run/channel_check.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "channel_site.h"
#include "learning_site.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;
using testsite::LearningSite;
using testsite::LearningSiteOptions;
using testsite::ListLayout;

// A whole download into `folder`, by the channel file `channel_file`, or
// with no channel (learned from the pages) when it is empty.
struct Downloaded {
  CapturedRun run;
  std::string book;  // the merged text file
  bookspider::Channel channel;
  std::string channel_file;  // learned: the channel file learn-channel prints for the site
};

Downloaded download(const std::filesystem::path& folder, const std::string& channel_file,
                    const std::string& book_url, const std::string& name) {
  std::filesystem::create_directories(folder);
  const bookspider::Channel channel = channel_file.empty()
                                          ? bookspider::channel_to_learn(book_url)
                                          : bookspider::read_channel(channel_file, "site.toml");
  bookspider::BiQuGe site(channel, quick_limits());
  site.books_folder = folder;
  Downloaded done;
  if (channel_file.empty()) {
    const bookspider::LearnedBook learned = bookspider::learn_book(site, book_url);
    EXPECT_TRUE(learned.learned()) << bookspider::undecided_message(learned, book_url);
    EXPECT_EQ(learned.book_name, name);
    bookspider::read_as_learned(site, learned);
    done.channel = learned.channel;
    done.channel_file = bookspider::learned_channel_file(learned, book_url);
  }
  done.run = run_start(site, name, book_url);
  const auto file = folder / utf8_path(name) / utf8_path(name + ".txt");
  if (std::filesystem::exists(file)) done.book = read_file(file);
  return done;
}

// Whether two books are the same, byte for byte; else where they part.
testing::AssertionResult same_book(const std::string& got, const std::string& wanted) {
  if (got == wanted) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  const std::size_t line = at - std::min(at, std::size_t{60});
  return testing::AssertionFailure() << "the books part at byte " << at << " of " << got.size()
                                     << " and " << wanted.size() << ": ..." << got.substr(line, 120)
                                     << "\n  against ..." << wanted.substr(line, 120);
}

struct Family {
  const char* name;
  LearningSiteOptions options;
};

std::string family_name(const testing::TestParamInfo<Family>& info) { return info.param.name; }

class LearnedDownload : public InTempWorkDir, public testing::WithParamInterface<Family> {};

// A book read with no channel is the book its hand-written channel reads,
// byte for byte: the newest chapters, navigation, rankings and comments
// left out, the site's lines dropped and the story's line that reads like
// one kept, over list pages and chapter pages.
TEST_P(LearnedDownload, WritesTheBookItsHandWrittenChannelWrites) {
  const LearningSite site(GetParam().options);
  const Downloaded by_hand = download(work() / "hand", site.channel_file(), site.book_url(), site.book_name());
  const Downloaded learned = download(work() / "learned", "", site.book_url(), site.book_name());

  ASSERT_TRUE(by_hand.run.report.complete()) << by_hand.run.errors;
  ASSERT_TRUE(learned.run.report.complete()) << learned.run.errors;
  EXPECT_TRUE(same_book(by_hand.book, host_text(site.book_text())));
  EXPECT_TRUE(same_book(learned.book, by_hand.book));
  EXPECT_EQ(learned.channel.list.reverse, GetParam().options.newest_first);
  EXPECT_EQ(learned.channel.list.next_page.empty(), GetParam().options.list_pages == 1);
  EXPECT_EQ(learned.channel.chapter.next_page.empty(), !GetParam().options.two_pages);
  // The record says how the book was read, for its updates.
  const auto info = bookspider::read_book_info(work() / "learned" / utf8_path(site.book_name()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channel, bookspider::learned_channel_name);
  EXPECT_EQ(info->address, site.book_url());

  // The channel file learn-channel prints for the site: check-channel passes
  // on it, and it reads the same book.
  std::ostringstream checked;
  EXPECT_TRUE(bookspider::check_channel_at(bookspider::read_channel(learned.channel_file, "learned.toml"),
                                           site.book_url(), checked, quick_limits()))
      << checked.str();
  const Downloaded by_file = download(work() / "file", learned.channel_file, site.book_url(), site.book_name());
  ASSERT_TRUE(by_file.run.report.complete()) << by_file.run.errors;
  EXPECT_TRUE(same_book(by_file.book, by_hand.book));
}

LearningSiteOptions options(ListLayout list, bool gbk, bool paragraphs, int list_pages,
                            bool two_pages, bool picker_only = false, bool newest_first = false) {
  LearningSiteOptions options;
  options.list = list;
  options.gbk = gbk;
  options.paragraphs = paragraphs;
  options.list_pages = list_pages;
  options.two_pages = two_pages;
  options.picker_only = picker_only;
  options.newest_first = newest_first;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Families, LearnedDownload,
    testing::Values(
        Family{"DlWithNewestInsideGbkBreaks", options(ListLayout::dl_newest_inside, true, false, 1, false)},
        Family{"DlOverPagesUtf8Paragraphs", options(ListLayout::dl_newest_inside, false, true, 3, false)},
        Family{"UlVolumesTwoPageChapters", options(ListLayout::ul_volumes, false, false, 1, true)},
        Family{"TableCellsPickerOnlyGbk", options(ListLayout::table_cells, true, true, 2, false, true)},
        Family{"BareLinksTwoPagesGbk", options(ListLayout::bare_links, true, false, 1, true)},
        Family{"NewestFirstOverPages", options(ListLayout::ul_volumes, false, true, 2, false, false, true)}),
    family_name);

using LearnedMisfit = InTempWorkDir;

// A chapter page whose text is not where the first chapters had it does
// not fit what was learned: the chapter fails as a chapter (asked again in
// each retry pass), not as the site asking to slow down, which would ask
// for it again and again while the others come.
TEST_F(LearnedMisfit, APageThatDoesNotFitIsAFailedChapter) {
  LearningSiteOptions options;
  options.chapters = 10;
  options.misfit_chapter = 7;
  const LearningSite site(options);
  bookspider::Limits limits = quick_limits();
  limits.refusal_patience = std::chrono::milliseconds(300);
  bookspider::BiQuGe reader(bookspider::channel_to_learn(site.book_url()), limits);
  reader.books_folder = work();
  const bookspider::LearnedBook learned = bookspider::learn_book(reader, site.book_url());
  ASSERT_TRUE(learned.learned()) << bookspider::undecided_message(learned, site.book_url());
  bookspider::read_as_learned(reader, learned);
  const CapturedRun run = run_start(reader, site.book_name(), site.book_url());

  EXPECT_TRUE(run.report.book_written);
  ASSERT_EQ(run.report.missing.size(), 1u) << run.errors;
  EXPECT_EQ(run.report.missing.front().file_name, 6);
  EXPECT_EQ(run.report.refused, 0u);
  EXPECT_EQ(site.chapter_requests(7), 1u + static_cast<std::size_t>(limits.retry_passes));
}

using LearnedChannelSite = InTempWorkDir;

// The GBK site of the channel tests, with its hand-written channel: latest
// chapters above the list, the list over pages, chapters over two or three
// pages whose last one links the next chapter as "下一页".
TEST_F(LearnedChannelSite, WritesTheBookItsChannelFileWrites) {
  testsite::ChannelSiteOptions options;
  options.chapters = 20;
  options.list_pages = 3;
  options.refusals = false;
  options.threads = 8;
  testsite::ChannelSite site(options);
  site.start();
  const Downloaded by_hand = download(work() / "hand", site.channel_file(), site.book_url(), site.book_name());
  const Downloaded learned = download(work() / "learned", "", site.book_url(), site.book_name());
  ASSERT_TRUE(by_hand.run.report.complete()) << by_hand.run.errors;
  ASSERT_TRUE(learned.run.report.complete()) << learned.run.errors;
  EXPECT_TRUE(same_book(by_hand.book, host_text(site.book_text())));
  EXPECT_TRUE(same_book(learned.book, by_hand.book));
}

}  // namespace
