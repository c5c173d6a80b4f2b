// Updates and re-downloads that take chapters from an earlier download by
// the address each came from: what is fetched, how taken files are
// numbered, what a missing or damaged record costs, and how a stopped or
// killed run is taken up.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/pages/chapter_file.h"
#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "bookspider/pages/line_endings.h"
#include "faulty_placing.h"
#include "finished_download.h"
#include "temp_work_dir.h"

namespace {

using bookspider::chapter_file_name;
using bookspider::utf8_path;

std::vector<int> numbers_up_to(int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  std::iota(numbers.begin(), numbers.end(), 0);
  return numbers;
}

// Chapter numbers of requests from `from` on.
std::multiset<int> requested_since(const BookSite& site, std::size_t from) {
  std::multiset<int> numbers;
  const auto requests = site.chapter_requests();
  for (std::size_t i = from; i < requests.size(); ++i) numbers.insert(requests[i].number);
  return numbers;
}

std::multiset<int> each_once(const std::vector<int>& numbers) {
  return {numbers.begin(), numbers.end()};
}

class Update : public InTempWorkDir {
 protected:
  std::filesystem::path book() const { return work() / utf8_path("书"); }
  std::filesystem::path cache() const { return book() / "cache"; }

  // What a killed first download leaves: chapters 0 to 3 whole with their
  // journal lines, and chapter 4's line torn as the process died (its file,
  // here with wrong text, is unknown).
  void leave_killed_first_download(const BookSite& site, const std::vector<SiteChapter>& chapters) {
    const auto part = book() / "cache.part";
    std::filesystem::create_directories(part);
    for (int number = 0; number < 4; ++number) {
      write_text(part / chapter_file_name(number),
                 cache_file_text(chapters[static_cast<std::size_t>(number)]));
    }
    write_text(part / chapter_file_name(4), "被杀掉时写了一半");
    write_text(part / "addresses.tsv",
               site.address_record({0, 1, 2, 3}) + "4\t" + site.chapter_url(4));
  }

  // An update after leave_killed_first_download: the four whole chapters
  // taken up, the other six fetched once each, and only the finished download left.
  void expect_killed_download_taken_up(const CapturedRun& run, const BookSite& site,
                                       const std::vector<SiteChapter>& chapters) {
    EXPECT_TRUE(run.report.complete()) << run.errors;
    EXPECT_EQ(run.report.from_earlier, 4u);
    EXPECT_EQ(requested_since(site, 0), each_once({4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
  }

  CapturedRun start(bookspider::BiQuGe& spider, const BookSite& site) {
    return run_captured([&] { return spider.start("书", site.book_url()); });
  }
  CapturedRun update(bookspider::BiQuGe& spider, const BookSite& site,
                     const bookspider::ProgressObserver& observer = {}) {
    return run_captured([&] { return spider.update("书", site.book_url(), observer); });
  }
};

// An update after a first download: the list as each saw it, what the
// update must fetch and what it takes from the first download.
struct ListChangeRow {
  const char* name;
  std::vector<int> earlier;  // site chapters the first download listed, in order
  std::vector<int> now;      // and the update
  std::multiset<int> fetched;
  std::size_t taken;
  bool mirror = false;       // the update reaches the site by another host name
  int unreadable = -1;       // a file of the first download that cannot be read
  bool fewer_allowed = false;  // the reader allows a list shorter than the book
};

void PrintTo(const ListChangeRow& row, std::ostream* out) { *out << row.name; }

class ListChange : public Update, public testing::WithParamInterface<ListChangeRow> {};

TEST_P(ListChange, UpdateFetchesOnlyWhatTheEarlierDownloadLacks) {
  const ListChangeRow& row = GetParam();
  const auto chapters = realistic_chapters(10, 800);
  BookSite site(chapters);
  site.replace_chapter_list(list_of(chapters, row.earlier));
  bookspider::BiQuGe first(site.base_url(), quick_limits());
  ASSERT_TRUE(start(first, site).report.complete());
  EXPECT_TRUE(bookspider::BiQuGe::can_update("书"));
  const std::size_t requests_before = site.chapter_requests().size();
  const int lists_before = site.list_requests();

  // The same server under another name: every address differs in its host only.
  std::string base = site.base_url();
  if (row.mirror) base.replace(base.find("127.0.0.1"), 9, "localhost");
  bookspider::BiQuGe spider(base, quick_limits());
  if (row.unreadable >= 0) {
    spider.file_placing =
        std::make_shared<FaultyPlacing>(std::chrono::milliseconds(0),
                                        std::vector<std::string>{chapter_file_name(row.unreadable)});
  }
  spider.allow_fewer = row.fewer_allowed;
  site.replace_chapter_list(list_of(chapters, row.now));
  const CapturedRun run =
      run_captured([&] { return spider.update("书", base + "book/"); });

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, row.taken);
  EXPECT_EQ(requested_since(site, requests_before), row.fetched);
  EXPECT_EQ(site.list_requests(), lists_before + 1);
  std::vector<SiteChapter> listed;
  std::map<std::string, std::string> expected = {{"书", "<folder>"}, {"书/cache", "<folder>"}};
  std::string record;
  for (std::size_t position = 0; position < row.now.size(); ++position) {
    const SiteChapter& chapter = chapters[static_cast<std::size_t>(row.now[position])];
    listed.push_back(chapter);
    expected["书/cache/" + chapter_file_name(static_cast<int>(position))] = cache_file_text(chapter);
    record += std::to_string(position) + "\t" + base + "chapter/" +
              std::to_string(row.now[position]) + ".html" + std::string(bookspider::host_line_ending);
  }
  expected["书/cache/addresses.tsv"] = record;
  expected["书/书.txt"] = book_text(listed);
  expected["书/book.toml"] = book_info_text("书", "笔趣阁", base + "book/");
  EXPECT_EQ(snapshot(work()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListChange,
    testing::Values(
        ListChangeRow{"Grown", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7}, {6, 7}, 6},
        // The later files move up a place.
        ListChangeRow{"ChapterInserted", {0, 1, 2, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {3}, 6},
        // Fewer chapters than the book holds: the reader allowed it.
        ListChangeRow{
            "ChapterDropped", {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4, 5}, {}, 5, false, -1, true},
        ListChangeRow{"AddressListedTwice", {0, 1, 2, 3}, {0, 1, 2, 2, 3}, {}, 5},
        ListChangeRow{"Reordered", {0, 1, 2, 3, 4}, {4, 3, 0, 1, 2}, {}, 5},
        // A mirror, or the site after a move to another domain or to https.
        ListChangeRow{"SameBookOnAMirror", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {5}, 5, true},
        // One file costs that chapter alone: it is fetched, the others are taken.
        ListChangeRow{"EarlierChapterUnreadable", {0, 1, 2, 3, 4, 5, 6, 7},
                      {0, 1, 2, 3, 4, 5, 6, 7, 8}, {5, 8}, 7, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Update, DownloadWithoutARecordIsFetchedWhole) {
  const auto chapters = realistic_chapters(8, 800);
  BookSite site(chapters);
  // Made before downloads kept a record: the files could hold anything, so
  // none is taken by its number.
  std::filesystem::create_directories(cache());
  for (int number = 0; number < 6; ++number) {
    write_text(cache() / chapter_file_name(number), "旧的第" + std::to_string(number) + "章");
  }
  write_text(book() / utf8_path("书.txt"), "旧书");
  EXPECT_FALSE(bookspider::BiQuGe::can_update("书"));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, 0u);
  EXPECT_EQ(requested_since(site, 0), each_once(numbers_up_to(8)));
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(Update, OnlyWholeValidLinesOfADamagedRecordCount) {
  const auto chapters = realistic_chapters(8, 800);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  const std::size_t requests_before = site.chapter_requests().size();
  const std::string nl(bookspider::host_line_ending);
  write_text(cache() / "addresses.tsv",
             site.address_record({0, 1}) +
             "garbage" + nl +
             "\t" + site.chapter_url(2) + nl +                 // no number
             "x2\t" + site.chapter_url(2) + nl +               // not a number
             "-3\t" + site.chapter_url(3) + nl +               // below zero
             "4" + site.chapter_url(4) + nl +                  // no tab
             "3\t" + nl +                                      // no address
             "17\t" + site.chapter_url(3) + nl +               // no file 0017.txt
             site.address_record({6}) +
             "7\t" + site.chapter_url(7));                     // torn: no line break
  // A file the record does not name is never taken, whatever it holds.
  write_text(cache() / chapter_file_name(5), "不知来历的一章");

  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, 3u);  // chapters 0, 1 and 6
  EXPECT_EQ(requested_since(site, requests_before), (std::multiset<int>{2, 3, 4, 5, 7}));
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(Update, StoppedRunIsTakenUpWithoutFetchingItsChaptersAgain) {
  const auto chapters = realistic_chapters(20, 800);
  // The later chapters do not come in the first run, so the stop finds them
  // in flight; the server has threads to spare for the second run meanwhile.
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response&) {
    if (request.number >= 12 && request.attempt == 1) request.site.stall(std::chrono::seconds(5));
    return false;
  }, 32);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  const auto stop_at_half = [](const bookspider::DownloadProgress& progress) {
    return progress.written >= 10 ? bookspider::RunControl::stop : bookspider::RunControl::go_on;
  };
  const CapturedRun stopped =
      run_captured([&] { return spider.start("书", site.book_url(), stop_at_half); });
  ASSERT_TRUE(stopped.report.stopped) << stopped.errors;
  std::vector<int> kept;
  std::vector<int> not_kept;
  for (int number = 0; number < 20; ++number) {
    (std::filesystem::exists(cache() / chapter_file_name(number)) ? kept : not_kept).push_back(number);
  }
  ASSERT_GE(kept.size(), 10u);
  ASSERT_FALSE(not_kept.empty());
  EXPECT_TRUE(bookspider::BiQuGe::can_update("书"));
  const std::size_t requests_before = site.chapter_requests().size();

  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, kept.size());
  // Every chapter the stopped run had whole came once, and the update fetched each other one once.
  for (const int number : kept) EXPECT_EQ(site.attempts(number), 1) << "chapter " << number;
  EXPECT_EQ(requested_since(site, requests_before), each_once(not_kept));
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(Update, KilledRunLeftInCachePartIsTakenUpAndThenCleared) {
  const auto chapters = realistic_chapters(10, 800);
  BookSite site(chapters);
  leave_killed_first_download(site, chapters);
  EXPECT_TRUE(bookspider::BiQuGe::can_update("书"));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  // No cache.part, no cache.resume.N: only the finished download.
  expect_killed_download_taken_up(update(spider, site), site, chapters);
}

TEST_F(Update, RunStoppedWhileTakingUpAKilledRunLeavesOneFolderToTakeUp) {
  const auto chapters = realistic_chapters(10, 800);
  BookSite site(chapters);
  leave_killed_first_download(site, chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  // Stopped before its first chapter request: what it took from the killed run is all it has.
  const auto stop_at_once = [](const bookspider::DownloadProgress& progress) {
    return progress.phase == bookspider::DownloadPhase::pass ? bookspider::RunControl::stop
                                                             : bookspider::RunControl::go_on;
  };

  const CapturedRun stopped = update(spider, site, stop_at_once);

  EXPECT_TRUE(stopped.report.stopped) << stopped.errors;
  EXPECT_EQ(stopped.report.from_earlier, 4u);
  std::map<std::string, std::string> expected = {{"书", "<folder>"}, {"书/cache.part", "<folder>"}};
  for (int number = 0; number < 4; ++number) {
    expected["书/cache.part/" + chapter_file_name(number)] =
        cache_file_text(chapters[static_cast<std::size_t>(number)]);
  }
  expected["书/cache.part/addresses.tsv"] = site.address_record({0, 1, 2, 3});
  EXPECT_EQ(snapshot(work()), expected);

  expect_killed_download_taken_up(update(spider, site), site, chapters);
}

TEST_F(Update, KilledUpdateBesideAnEarlierDownloadTakesFromBoth) {
  const auto chapters = realistic_chapters(10, 800);
  BookSite site(chapters);
  site.replace_chapter_list(list_of(chapters, numbers_up_to(4)));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  // An update of the grown list killed after chapters 4 and 6, and an older
  // set-aside run that holds chapter 7.
  const auto part = book() / "cache.part";
  std::filesystem::create_directories(part);
  write_text(part / chapter_file_name(4), cache_file_text(chapters[4]));
  write_text(part / chapter_file_name(6), cache_file_text(chapters[6]));
  write_text(part / "addresses.tsv", site.address_record({4, 6}));
  const auto older = book() / "cache.resume.1";
  std::filesystem::create_directories(older);
  write_text(older / chapter_file_name(7), cache_file_text(chapters[7]));
  write_text(older / "addresses.tsv", site.address_record({7}));
  const std::size_t requests_before = site.chapter_requests().size();

  site.replace_chapter_list(list_of(chapters, numbers_up_to(10)));
  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, 7u);
  EXPECT_EQ(requested_since(site, requests_before), (std::multiset<int>{5, 8, 9}));
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(Update, RedownloadFromASiteThatFailsMostChaptersKeepsTheBookWhole) {
  const auto chapters = realistic_chapters(8, 800);
  std::atomic<bool> failing{false};
  BookSite site(chapters, [&failing](const ChapterRequest& request, httplib::Response& response) {
    if (!failing || request.number < 2) return false;
    response.status = 404;
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());

  failing = true;
  const CapturedRun run = start(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, 6u);
  EXPECT_NE(run.errors.find("6 chapters were taken from the earlier download"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("missing chapter"), std::string::npos) << run.errors;
  // start fetches everything first: the taken chapters went through every pass.
  EXPECT_EQ(site.attempts(2), 1 + 1 + quick_limits().retry_passes);
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(Update, RedownloadFromASiteThatRefusesEverythingKeepsTheBookWhole) {
  const auto chapters = realistic_chapters(6, 800);
  std::atomic<bool> refusing{false};
  BookSite site(chapters, [&refusing](const ChapterRequest&, httplib::Response& response) {
    if (!refusing) return false;
    response.status = 429;
    return true;
  });
  bookspider::Limits limits = quick_limits();
  limits.retry_passes = 1;
  limits.refusal_patience = std::chrono::seconds(2);
  bookspider::BiQuGe spider(site.base_url(), limits);
  ASSERT_TRUE(start(spider, site).report.complete());

  refusing = true;
  const CapturedRun run = start(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_GT(run.report.refused, 0u);
  EXPECT_EQ(run.report.from_earlier, 6u);
  EXPECT_NE(run.errors.find("6 chapters were taken from the earlier download"), std::string::npos)
      << run.errors;
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

// A list shorter than the book the reader has (a site that serves part of
// it for a day, a changed layout) writes nothing unless the reader says so:
// an update and a new download alike, and the message names both counts.
TEST_F(Update, AShorterListWritesNothingUnlessTheReaderAllowsIt) {
  const auto chapters = realistic_chapters(10, 300);
  BookSite site(chapters);
  bookspider::BiQuGe first(site.base_url(), quick_limits());
  ASSERT_TRUE(start(first, site).report.complete());
  const auto before = snapshot(work());
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4, 5, 6}));
  const std::size_t requests_before = site.chapter_requests().size();

  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "download" : "update");
    bookspider::BiQuGe spider(site.base_url(), quick_limits());
    const CapturedRun run = whole ? start(spider, site) : update(spider, site);
    EXPECT_TRUE(run.report.fewer_chapters);
    EXPECT_EQ(run.report.held_chapters, 10u);
    EXPECT_EQ(run.report.chapter_count, 7u);
    EXPECT_FALSE(run.report.book_written);
    EXPECT_NE(run.errors.find("lists 7 chapters, fewer than the 10"), std::string::npos)
        << run.errors;
    EXPECT_EQ(snapshot(work()), before);
  }
  EXPECT_EQ(site.chapter_requests().size(), requests_before);

  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  spider.allow_fewer = true;
  const CapturedRun allowed = update(spider, site);
  EXPECT_TRUE(allowed.report.complete()) << allowed.errors;
  EXPECT_FALSE(allowed.report.fewer_chapters);
  EXPECT_EQ(bookspider::read_file(book() / utf8_path("书.txt")),
            book_text({chapters.begin(), chapters.begin() + 7}));
}

// As many chapters as the book holds, or more, is no shorter list: a book
// that missed chapters before is not held to the count of its list.
TEST_F(Update, AListAsLongAsTheChaptersHeldIsUpdated) {
  const auto chapters = realistic_chapters(10, 300);
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response& response) {
    if (request.number < 8) return false;
    response.status = 404;
    return true;
  });
  bookspider::BiQuGe first(site.base_url(), quick_limits());
  ASSERT_TRUE(start(first, site).report.book_written);  // 8 of the 10 chapters
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4, 5, 6, 7}));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_FALSE(run.report.fewer_chapters);
}

}  // namespace
