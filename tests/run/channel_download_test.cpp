#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "biquge_channel_file.h"
#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/chapter_reading.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "epub_entries.h"
#include "finished_download.h"
#include "loopback_server.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;

bookspider::Channel channel_at(std::string_view text, const std::string& root) {
  bookspider::Channel channel = bookspider::read_channel(text, "site.toml");
  channel.root = root;
  return channel;
}

using ChannelDownload = InTempWorkDir;

// The built-in site read by its channel file writes the very same book and
// chapter files as the compiled readers do.
TEST_F(ChannelDownload, TheBuiltInSitesFileWritesTheSameBookAsTheBuiltInChannel) {
  auto chapters = realistic_chapters(60, 1500);
  chapters[3].title = "  第四章 空白与&amp;符号  ";
  chapters[7].paragraphs.push_back("\u3000\u3000");  // a paragraph of spaces, dropped by both
  BookSite site(chapters);

  std::filesystem::create_directory("compiled");
  std::filesystem::create_directory("file");
  std::filesystem::current_path(work() / "compiled");
  bookspider::BiQuGe compiled(site.base_url(), quick_limits());
  const CapturedRun by_compiled = run_start(compiled, "书", site.book_url());
  std::filesystem::current_path(work() / "file");
  bookspider::BiQuGe described(channel_at(biquge_channel_file, site.base_url()), quick_limits());
  const CapturedRun by_file = run_start(described, "书", site.book_url());
  std::filesystem::current_path(work());

  ASSERT_TRUE(by_compiled.report.complete()) << by_compiled.errors;
  ASSERT_TRUE(by_file.report.complete()) << by_file.errors;
  EXPECT_EQ(read_file(work() / "file" / utf8_path("书") / utf8_path("书.txt")),
            read_file(work() / "compiled" / utf8_path("书") / utf8_path("书.txt")));
  auto written = chapters;
  written[7].paragraphs.pop_back();
  EXPECT_EQ(read_file(work() / "file" / utf8_path("书") / utf8_path("书.txt")), book_text(written));
  EXPECT_EQ(snapshot(work() / "file" / utf8_path("书") / "cache"),
            snapshot(work() / "compiled" / utf8_path("书") / "cache"));
  // Each remembers its channel for the next update.
  EXPECT_EQ(bookspider::read_book_info(work() / "file" / utf8_path("书")),
            (bookspider::BookInfo{"书", "", "笔趣阁", site.book_url(), ""}));
}

constexpr std::string_view split_site_channel = R"toml(
name = "分页站"
root = "http://127.0.0.1/"
refusal_phrases = ["访问过于频繁"]
drop_lines = ['^请收藏本站', '^本章未完']

[search]
method = "GET"
address = "s?q={keyword}"
links = '//a/@href'
names = '//a/text()'

[list]
links = '//ul/li/a/@href'
names = '//ul/li/a/text()'
next_page = '//a[@class="next"]/@href'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
next_page = '//a[text()="下一页"]/@href'
)toml";

// A site whose list runs over two pages and whose chapters run over two or
// three, each page but the last ending in an advertising line, the last
// page's "下一页" leading on to the next chapter as real sites do.
class SplitSite {
 public:
  // Answers a request itself (a fault) when it returns true.
  using Fault = std::function<bool(const std::string& path, int attempt, httplib::Response&)>;

  SplitSite(int chapters, Fault fault) : chapters_(chapters), fault_(std::move(fault)) {
    server_.server().Get("/s", [this](const httplib::Request& request, httplib::Response& response) {
      count(request.path);
      response.set_content("<html><body><a href=\"/book/\">" + request.get_param_value("q") +
                               "</a></body></html>",
                           "text/html; charset=utf-8");
    });
    server_.server().Get(R"(/book/(\d*)\.?h?t?m?l?)", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
      count(request.path);
      const bool first = request.path == "/book/";
      std::string page = "<html><body><ul>";
      for (int n = first ? 0 : chapters_ / 2; n < (first ? chapters_ / 2 : chapters_); ++n) {
        page += "<li><a href=\"/c/" + std::to_string(n) + ".html\">第" + std::to_string(n + 1) +
                "章</a></li>";
      }
      page += "</ul>";
      if (first) page += "<a class=\"next\" href=\"/book/2.html\">下一页</a>";
      response.set_content(page + "</body></html>", "text/html; charset=utf-8");
    });
    server_.server().Get(R"(/c/(\d+)(_(\d))?\.html)", [this](const httplib::Request& request,
                                                           httplib::Response& response) {
      const int attempt = count(request.path);
      if (fault_ && fault_(request.path, attempt, response)) return;
      const int number = std::stoi(request.matches[1]);
      const int part = request.matches[3].length() ? std::stoi(request.matches[3]) : 1;
      const int parts = pages_of(number);
      std::string page = "<html><body><h1>" + title(number) + "</h1><div id=\"text\">";
      for (const std::string& line : lines(number, part)) page += "<p>" + line + "</p>";
      if (part < parts) page += "<p>本章未完，点击下一页继续阅读</p>";
      page += "<p>请收藏本站：127.0.0.1</p></div>";
      const std::string next = part < parts ? std::to_string(number) + "_" + std::to_string(part + 1)
                                            : std::to_string(number + 1);
      page += "<a href=\"/c/" + next + ".html\">下一页</a></body></html>";
      response.set_content(page, "text/html; charset=utf-8");
    });
    server_.start();
  }

  std::string root() const { return server_.base_url(); }
  std::string book_url() const { return root() + "book/"; }
  int requests(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
  }

  static int pages_of(int number) { return 2 + number % 2; }
  static std::string title(int number) { return "第" + std::to_string(number + 1) + "章 分页"; }
  static std::vector<std::string> lines(int number, int part) {
    return {"第" + std::to_string(number + 1) + "章第" + std::to_string(part) + "页的一段。",
            "又一段 " + std::to_string(part) + "。"};
  }
  // The book as it should be written: every page's lines, no advertising.
  std::string book() const {
    std::vector<SiteChapter> chapters;
    for (int n = 0; n < chapters_; ++n) {
      SiteChapter chapter{title(n), {}};
      for (int part = 1; part <= pages_of(n); ++part) {
        for (const std::string& line : lines(n, part)) chapter.paragraphs.push_back(line);
      }
      chapters.push_back(chapter);
    }
    return book_text(chapters);
  }

 private:
  int count(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return ++requests_[path];
  }

  const int chapters_;
  const Fault fault_;
  mutable std::mutex mutex_;
  std::map<std::string, int> requests_;
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

TEST_F(ChannelDownload, ChaptersOverSeveralPagesAreWrittenWholeWithoutTheSitesLines) {
  SplitSite site(12, {});
  bookspider::BiQuGe spider(channel_at(split_site_channel, site.root()), quick_limits());
  const CapturedRun run = run_start(spider, "分页书", site.book_url());

  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.chapter_count, 12u);
  EXPECT_EQ(read_file(work() / utf8_path("分页书") / utf8_path("分页书.txt")), site.book());
  // Each page once, the list's two pages once each; no page of a chapter
  // was reached through the chapter before it.
  EXPECT_EQ(site.requests("/book/"), 1);
  EXPECT_EQ(site.requests("/book/2.html"), 1);
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(site.requests("/c/" + std::to_string(n) + ".html"), 1) << n;
    EXPECT_EQ(site.requests("/c/" + std::to_string(n) + "_2.html"), 1) << n;
  }
}

// A pattern to drop lines that gives up on the chapters' text fails those
// chapters, and the run says which key of the channel to mend: no chapter
// is written with the lines it was meant to drop.
TEST_F(ChannelDownload, APatternThatGivesUpFailsItsChaptersNamingTheKey) {
  BookSite site(realistic_chapters(3, 400));
  std::string text(biquge_channel_file);
  const std::string_view none = "drop_lines = []";
  text.replace(text.find(none), none.size(), R"(drop_lines = ['^(.+)+\d$'])");
  bookspider::BiQuGe spider(channel_at(text, site.base_url()), quick_limits());
  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_FALSE(run.report.book_written);
  EXPECT_EQ(run.report.missing.size(), 3u);
  EXPECT_NE(run.errors.find(R"(drop_lines: the pattern "^(.+)+\d$" gave up)"), std::string::npos)
      << run.errors;
}

// A refusal page slows the run and its chapter is asked for again; a chapter
// whose later page fails is fetched again from its first page, never
// written in part.
TEST_F(ChannelDownload, RefusalPagesAndFailedLaterPagesCostNothingOfTheBook) {
  SplitSite site(8, [](const std::string& path, int attempt, httplib::Response& response) {
    if (path == "/c/2.html" && attempt == 1) {
      response.set_content("<html><body><h1>提示</h1><div id=\"text\"><p>访问过于频繁，请稍后再试"
                           "</p></div></body></html>",
                           "text/html; charset=utf-8");
      return true;
    }
    if (path == "/c/5_3.html" && attempt == 1) {
      response.status = 500;
      return true;
    }
    return false;
  });
  bookspider::BiQuGe spider(channel_at(split_site_channel, site.root()), quick_limits());
  const CapturedRun run = run_start(spider, "分页书", site.book_url());

  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(read_file(work() / utf8_path("分页书") / utf8_path("分页书.txt")), site.book());
  EXPECT_EQ(site.requests("/c/2.html"), 2);
  EXPECT_GE(run.report.refused, 1u);
  EXPECT_EQ(site.requests("/c/5.html"), 2);  // the chapter again from its start
  EXPECT_EQ(site.requests("/c/5_3.html"), 2);
}

// A site that answers every chapter with its busy page still ends the run:
// nothing is written as a chapter, and the run says the chapters are missing.
TEST_F(ChannelDownload, ASiteThatOnlyEverSaysItIsBusyEndsTheRunWithNothingWritten) {
  SplitSite site(3, [](const std::string&, int, httplib::Response& response) {
    response.set_content("<html><body><h1>提示</h1><div id=\"text\"><p>访问过于频繁</p></div>"
                         "</body></html>",
                         "text/html; charset=utf-8");
    return true;
  });
  bookspider::Limits limits = quick_limits();
  limits.refusal_patience = std::chrono::milliseconds(300);
  bookspider::BiQuGe spider(channel_at(split_site_channel, site.root()), limits);
  const CapturedRun run = run_start(spider, "分页书", site.book_url());

  EXPECT_FALSE(run.report.book_written);
  EXPECT_EQ(run.report.missing.size(), 3u);
  EXPECT_GT(run.report.refused, 3u);
  EXPECT_FALSE(std::filesystem::exists(work() / utf8_path("分页书") / utf8_path("分页书.txt")));
}

// A chapter whose story holds the refusal phrase is not a busy site: it is
// asked a bounded number of times, never again in a later pass, and said
// missing with its reason; the rest of the book is whole.
TEST_F(ChannelDownload, AChapterWhoseStoryHoldsTheRefusalPhraseIsGivenUpWithItsReason) {
  constexpr int chapters = 8;
  constexpr int told = 3;  // the chapter whose text holds the phrase
  SplitSite site(chapters, [](const std::string& path, int, httplib::Response& response) {
    if (path != "/c/3.html") return false;
    response.set_content("<html><body><h1>" + SplitSite::title(told) +
                             "</h1><div id=\"text\"><p>掌柜摇头道：“访问过于频繁，明日再来。”</p>"
                             "</div><a href=\"/c/3_2.html\">下一页</a></body></html>",
                         "text/html; charset=utf-8");
    return true;
  });
  bookspider::Limits limits = quick_limits();
  // Long enough that the run ends by the bound, not by the site refusing all.
  limits.refusal_patience = std::chrono::seconds(3);
  limits.retry_passes = 2;
  bookspider::BiQuGe spider(channel_at(split_site_channel, site.root()), limits);
  const CapturedRun run = run_start(spider, "分页书", site.book_url());

  ASSERT_EQ(run.report.missing.size(), 1u) << run.errors;
  EXPECT_EQ(run.report.missing[0],
            (bookspider::FailedChapter{site.root() + "c/3.html", told, "页面含有拒绝语"}));
  EXPECT_NE(run.errors.find("missing chapter 3: " + site.root() + "c/3.html (页面含有拒绝语)\n"),
            std::string::npos)
      << run.errors;
  EXPECT_LE(site.requests("/c/3.html"), 8);
  EXPECT_TRUE(run.report.book_written);
  EXPECT_EQ(run.report.chapter_count, static_cast<std::size_t>(chapters));
}

// The rate cap holds for every page request, list pages and later pages included.
TEST_F(ChannelDownload, TheChannelsRateCapSpacesEveryRequest) {
  SplitSite site(6, {});
  std::string text(split_site_channel);
  text.insert(text.find("refusal_phrases"), "requests_per_second = 20\n");
  bookspider::BiQuGe spider(channel_at(text, site.root()), quick_limits());
  const auto started = std::chrono::steady_clock::now();
  const CapturedRun run = run_start(spider, "分页书", site.book_url());
  const auto took = std::chrono::steady_clock::now() - started;

  ASSERT_TRUE(run.report.complete()) << run.errors;
  // 2 list pages and 15 chapter pages at 20 a second take 0.8 s at least
  // (the first of each kind may go at once).
  EXPECT_GE(took, std::chrono::milliseconds(700));
}

// A site that cannot be reached at its root is asked at its mirrors, and a
// book found there downloads from there.
TEST_F(ChannelDownload, ASiteUnreachableAtItsRootIsSearchedAtItsMirror) {
  SplitSite site(4, {});
  bookspider::Channel channel = channel_at(split_site_channel, "http://127.0.0.1:1/");
  channel.mirrors = {site.root()};
  bookspider::BiQuGe spider(channel, quick_limits());

  const auto hits = spider.search_book("分页 书");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].book_name, "分页 书");
  EXPECT_EQ(hits[0].book_url, site.book_url());
  const CapturedRun run = run_start(spider, "分页书", hits[0].book_url);
  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(read_file(work() / utf8_path("分页书") / utf8_path("分页书.txt")), site.book());
}

}  // namespace

namespace {

TEST(ChapterPages, ALaterPageIsNamedAfterItsChapter) {
  struct Case {
    const char* chapter;
    const char* page;
    bool same;
  };
  for (const Case& c : {Case{"/c/12.html", "/c/12_2.html", true},
                        Case{"/c/12.html", "/c/12-3.html", true},
                        Case{"/c/12.html", "/c/12.html?page=2", true},
                        Case{"/c/12.html", "/c/12/2.html", true},
                        Case{"/book/7/12/", "/book/7/12/2/", true},
                        Case{"/c/12.html", "/c/13.html", false},
                        Case{"/c/12.html", "/c/120.html", false},
                        Case{"/c/12.html", "/c/12a.html", false},
                        Case{"/c/12.html", "/c/", false},
                        Case{"/c/12.html", "/d/12_2.html", false}}) {
    EXPECT_EQ(bookspider::same_chapter(c.chapter, c.page), c.same) << c.chapter << " " << c.page;
  }
}

}  // namespace

namespace {

// A channel that finds the book's cover on its list page: the EPUB carries
// it, and an update takes it from the earlier EPUB rather than asking again.
TEST_F(ChannelDownload, TheCoverTheListNamesIsInTheEpubAndFetchedOnce) {
  const auto chapters = realistic_chapters(5, 300);
  constexpr int cover_number = 999;  // the cover's address, answered by the fault handler
  const std::string cover("\x89PNG\r\n\x1a\n cover bytes", 20);
  BookSite site(chapters, [&](const ChapterRequest& request, httplib::Response& response) {
    if (request.number != cover_number) return false;
    response.set_content(cover, "image/png");
    return true;
  });
  std::string list = list_of(chapters, {0, 1, 2, 3, 4});
  const std::size_t body = list.find("<body>");
  ASSERT_NE(body, std::string::npos);
  list.insert(body + 6, "<div id=\"fmimg\"><img src=\"/chapter/" +
                            std::to_string(cover_number) + ".html\"></div>");
  site.replace_chapter_list(list);
  std::string file(biquge_channel_file);
  file.replace(file.find("[list]\n"), 7,
               "[list]\ncover = '//div[@id=\"fmimg\"]/img/@src'\n");
  bookspider::BiQuGe spider(channel_at(file, site.base_url()), quick_limits());
  spider.formats = bookspider::BookFormats::both;

  const CapturedRun first = run_start(spider, "书", site.book_url());
  ASSERT_TRUE(first.report.complete()) << first.errors;
  const auto epub = work() / utf8_path("书") / utf8_path("书.epub");
  const auto entries = zip_entries(epub);
  const ZipEntry* image = entry_named(entries, "OEBPS/cover.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->content, cover);
  EXPECT_EQ(site.attempts(cover_number), 1);

  OutputCapture capture;
  const bookspider::DownloadReport again = spider.update("书", site.book_url());
  capture.finish();
  ASSERT_TRUE(again.complete());
  EXPECT_EQ(site.attempts(cover_number), 1);
  const auto rewritten = zip_entries(epub);
  ASSERT_NE(entry_named(rewritten, "OEBPS/cover.png"), nullptr);
  EXPECT_EQ(entry_named(rewritten, "OEBPS/cover.png")->content, cover);
}

}  // namespace
