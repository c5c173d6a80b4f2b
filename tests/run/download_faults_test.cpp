// Faults on one chapter of a three-chapter book: those that pass end with
// the chapter in the book after a retry pass; those that last end with the
// chapter missing, reported, and the run returning with the rest of the book.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "captured_run.h"
#include "site_pages.h"
#include "temp_work_dir.h"

namespace {

constexpr int faulty = 1;      // the chapter the fault hits
constexpr int forever = 1000;  // attempts a lasting fault covers

struct FaultRow {
  const char* name;
  int faulty_attempts;  // the fault answers this chapter's first N requests
  std::function<void(const ChapterRequest&, httplib::Response&)> answer;
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

std::string page_of(const SiteChapter& chapter) {
  return testsite::chapter_page(chapter.title, chapter.paragraphs);
}

const std::vector<SiteChapter>& book() {
  static const std::vector<SiteChapter> chapters = realistic_chapters(3);
  return chapters;
}

// An error page that would pass for a chapter: only the status tells them apart.
void status(int code, httplib::Response& response) {
  response.status = code;
  response.set_content(
      "<html><body><h1>出错了</h1><div id=\"content\">请稍后再试</div></body></html>",
      "text/html; charset=utf-8");
}

const FaultRow fault_rows[] = {
    {"ServerErrorTwice", 2, [](const auto&, auto& response) { status(503, response); }},
    {"TooManyRequestsOnce", 1, [](const auto&, auto& response) { status(429, response); }},
    {"DroppedMidBodyOnce", 1,
     [](const auto&, auto& response) {
       answer_with_dropped_body(response, page_of(book()[faulty]));
     }},
    {"StalledOnce", 1,
     [](const ChapterRequest& request, auto& response) {
       request.site.stall();
       response.set_content(page_of(book()[faulty]), "text/html; charset=utf-8");
     }},
    {"StalledMidBodyOnce", 1,
     [](const ChapterRequest& request, auto& response) {
       const std::string page = page_of(book()[faulty]);
       response.set_content_provider(
           page.size(), "text/html; charset=utf-8",
           [&site = request.site, page](std::size_t, std::size_t, httplib::DataSink& sink) {
             // Whole in the end: only a time-out on the pause makes this attempt fail.
             const std::size_t cut = page.rfind("<br />", page.size() / 2);
             sink.write(page.data(), cut);
             site.stall();
             sink.write(page.data() + cut, page.size() - cut);
             return true;
           });
     }},
    {"NotFoundForever", forever, [](const auto&, auto& response) { status(404, response); }},
    {"DroppedMidBodyForever", forever,
     [](const auto&, auto& response) {
       answer_with_dropped_body(response, page_of(book()[faulty]));
     }},
    {"NoTitleForever", forever,
     [](const auto&, auto& response) {
       response.set_content("<html><body><div id=\"content\">只有正文</div></body></html>",
                            "text/html; charset=utf-8");
     }},
    {"InvalidUtf8Forever", forever,
     [](const auto&, auto& response) {
       std::string page = page_of(book()[faulty]);
       const std::string content = "<div id=\"content\">";
       page.insert(page.find(content) + content.size(), "\xff\xfe");
       response.set_content(page, "text/html; charset=utf-8");
     }},
    {"Utf8EndsInsideACharacterForever", forever,
     [](const auto&, auto& response) {
       response.set_content(page_of(book()[faulty]) + "\xE6\x96", "text/html; charset=utf-8");
     }},
    {"BodyOverCapForever", forever,
     [](const auto&, auto& response) {
       // Past quick_limits()' body cap; a type the server does not compress, so it stays large.
       static const std::string page = "<html><body><h1>第二章</h1><div id=\"content\">" +
                                       std::string(std::size_t{300} << 10, 'x') +
                                       "</div></body></html>";
       response.set_content(page, "application/octet-stream");
     }},
};

class ChapterFault : public InTempWorkDir, public testing::WithParamInterface<FaultRow> {};

TEST_P(ChapterFault, EndsInTheBookOrMissingAndReported) {
  const FaultRow& row = GetParam();
  BookSite site(book(), [&row](const ChapterRequest& request, httplib::Response& response) {
    if (request.number != faulty || request.attempt > row.faulty_attempts) return false;
    row.answer(request, response);
    return true;
  });
  const bookspider::Limits limits = quick_limits();
  const bool lasting = row.faulty_attempts == forever;
  bookspider::BiQuGe spider(site.base_url(), limits);
  // Left from an earlier run: fetching it again would show as a second request for chapter 2.
  spider.failed_url.push_back({site.chapter_url(2), 99});

  const CapturedRun run = run_start(spider, "书", site.book_url());
  const bookspider::DownloadReport& report = run.report;
  const std::string& errors = run.errors;

  EXPECT_TRUE(spider.failed_url.empty());
  EXPECT_EQ(run.out, "把失败的重新跑一下\n");
  EXPECT_TRUE(report.chapter_list_read);
  EXPECT_EQ(report.chapter_count, 3u);
  EXPECT_EQ(site.attempts(0), 1);
  EXPECT_EQ(site.attempts(2), 1);
  const std::filesystem::path cache = work() / bookspider::utf8_path("书") / "cache";
  EXPECT_FALSE(std::filesystem::exists(cache / "0001.txt.part"));

  if (!lasting) {
    EXPECT_EQ(site.attempts(faulty), row.faulty_attempts + 1);
    EXPECT_TRUE(report.complete()) << errors;
    EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text(book()));
    return;
  }
  // Every pass asks again, and the bound on passes ends it.
  EXPECT_EQ(site.attempts(faulty), 1 + limits.retry_passes);
  EXPECT_EQ(report.missing,
            (std::vector<bookspider::FailedChapter>{{site.chapter_url(faulty), faulty}}));
  EXPECT_FALSE(report.complete());
  EXPECT_FALSE(std::filesystem::exists(cache / "0001.txt"));
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text({book()[0], book()[2]}));

  // Standard error names the chapter by number and address.
  bool reported = false;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(site.chapter_url(faulty));
    if (at == std::string::npos) continue;
    line.erase(at, site.chapter_url(faulty).size());
    reported = reported || std::regex_search(line, std::regex("(^|[^0-9])1([^0-9]|$)"));
  }
  EXPECT_TRUE(reported) << errors;
}

INSTANTIATE_TEST_SUITE_P(Faults, ChapterFault, testing::ValuesIn(fault_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Every page arrives in writes that each end one byte into a multibyte
// character: checked as it comes, the text must still be taken whole.
class CharactersCutBetweenWrites : public InTempWorkDir {};

TEST_F(CharactersCutBetweenWrites, EveryChapterIsInTheBookUnchanged) {
  const auto chapters = realistic_chapters(6, 2000);
  BookSite site(chapters, [&](const ChapterRequest& request, httplib::Response& response) {
    const std::string page = page_of(chapters[static_cast<std::size_t>(request.number)]);
    response.set_content_provider(
        page.size(), "text/html; charset=utf-8",
        [page](std::size_t, std::size_t, httplib::DataSink& sink) {
          std::size_t from = 0;
          for (std::size_t at = from; at < page.size(); ++at) {
            if ((static_cast<unsigned char>(page[at]) & 0xC0) != 0xC0) continue;  // not a lead
            if (at + 1 - from < 700) continue;  // a few hundred bytes a write
            sink.write(page.data() + from, at + 1 - from);
            from = at + 1;
          }
          sink.write(page.data() + from, page.size() - from);
          return true;
        });
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors.substr(0, 2000);
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") /
                                  bookspider::utf8_path("书.txt")),
            book_text(chapters));
}

}  // namespace
