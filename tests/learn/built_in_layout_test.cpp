// The built-in site's own pages read with no channel: the book the learner
// reads from them is the book the built-in channel reads, file for file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "demo_site.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;

// A book served in the built-in site's layout, and the server that serves it.
struct ServedBook {
  std::shared_ptr<void> server;
  std::string root, book_url, name;
  std::string text;  // the merged book a complete download writes
};

struct Layout {
  const char* name;
  std::function<ServedBook()> serve;
};

std::string layout_name(const testing::TestParamInfo<Layout>& info) { return info.param.name; }
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// The demo site's book of 30 chapters; its hrefs are written to be put after the root.
ServedBook demo_book() {
  auto site = std::make_shared<testsite::DemoSite>();
  site->start();
  constexpr std::size_t index = 3;
  return {site, site->base_url(), site->book_url(index), site->books().at(index).name,
          host_text(site->book_text(index))};
}

ServedBook book_site_book() {
  const std::vector<SiteChapter> chapters = realistic_chapters(30, 1500);
  auto site = std::make_shared<BookSite>(chapters);
  return {site, site->base_url(), site->book_url(), "测试之书", book_text(chapters)};
}

// The built-in site's pages with what stands around the list and the text
// there: the site's navigation, the book's author, latest chapter and
// introduction, recommendations of other books, links to the chapters
// before and after, a notice in a <p> inside the text's block, a footer.
// Its second chapter is a short note, a little lighter than the footer.
std::string surrounded_list_page(const std::vector<SiteChapter>& chapters) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta "
      "charset=\"utf-8\"><title>测试之书最新章节列表_笔趣阁</title>\n"
      "<meta property=\"og:novel:book_name\" content=\"测试之书\"/>\n"
      "<meta property=\"og:novel:author\" content=\"墨川\"/></head>\n<body>\n"
      "<div class=\"header\"><a href=\"/\">首页</a><a href=\"/xuanhuan/\">玄幻小说</a>"
      "<a href=\"/top/\">排行榜</a></div>\n<div id=\"maininfo\"><div "
      "id=\"info\"><h1>测试之书</h1>\n"
      "<p>作&nbsp;&nbsp;&nbsp;&nbsp;者：墨川</p><p>最后更新：2024-05-09 21:40</p>\n<p>最新章节：<a "
      "href=\"chapter/" +
      std::to_string(chapters.size() - 1) + ".html\">" + chapters.back().title +
      "</a></p></div>\n<div id=\"intro\"><p>少年出山，江湖路远。</p></div></div>\n"
      "<div id=\"list\"><dl><dt>《测试之书》正文</dt>\n";
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    page += "<dd><a href=\"chapter/" + std::to_string(i) + ".html\">" + chapters[i].title +
            "</a></dd>\n";
  }
  return page +
         "</dl></div>\n<div id=\"listtj\">&nbsp;推荐阅读：<a href=\"/book/9/\">星河旅人</a>、"
         "<a href=\"/book/8/\">雾城来信</a></div>\n<div class=\"footer\"><p>Copyright "
         "笔趣阁</p></div>"
         "</body></html>\n";
}

std::string surrounded_chapter_page(const SiteChapter& chapter, int number) {
  const std::string before = "/chapter/" + std::to_string(number - 1) + ".html";
  const std::string after = "/chapter/" + std::to_string(number + 1) + ".html";
  const std::string links = "<a href=\"" + before +
                            "\">上一章</a>←<a href=\"/book/\">章节目录</a>→<a href=\"" + after +
                            "\">下一章</a>";
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + chapter.title +
      "_测试之书_笔趣阁</title></head>\n<body>\n<div class=\"header\"><a href=\"/\">首页</a>"
      "<a href=\"/top/\">排行榜</a></div>\n<div class=\"box_con\"><div class=\"con_top\"><a "
      "href=\"/\">笔趣阁</a>"
      " &gt; <a href=\"/book/\">测试之书</a> &gt; " +
      chapter.title + "</div>\n<div class=\"bookname\"><h1>" + chapter.title +
      "</h1>\n<div class=\"bottem1\">" + links + "</div></div>\n<div id=\"content\">";
  for (const std::string& paragraph : chapter.paragraphs) {
    page += "&nbsp;&nbsp;&nbsp;&nbsp;" + paragraph + "<br />\n<br />";
  }
  return page +
         "<p><a href=\"http://www.site.test/\" "
         "target=\"_blank\">最新网址：www.site.test</a></p></div>\n"
         "<div class=\"bottem2\">" +
         links +
         "</div></div>\n<div class=\"footer\"><p>本站所有小说为转载作品，"
         "所有章节均由网友上传，转载至本站只是为了宣传，让更多读者欣赏。</p></div></body></html>\n";
}

ServedBook surrounded_book_site_book() {
  std::vector<SiteChapter> chapters = realistic_chapters(30, 1500);
  // A note from the author, shorter than the footer, among the chapters learned from.
  chapters[1] = {"第2章 请假一天",
                 {"今天家里有事，出门一趟，请假一天，明天一定补上两章，谢谢大家的支持。"}};
  auto site = std::make_shared<BookSite>(chapters, [chapters](const ChapterRequest& request,
                                                              httplib::Response& response) {
    if (request.number < 0 || static_cast<std::size_t>(request.number) >= chapters.size())
      return false;
    response.set_content(
        surrounded_chapter_page(chapters[static_cast<std::size_t>(request.number)], request.number),
        "text/html; charset=utf-8");
    return true;
  });
  site->replace_chapter_list(surrounded_list_page(chapters));
  return {site, site->base_url(), site->book_url(), "测试之书", book_text(chapters)};
}

// Whether two texts are the same, byte for byte; else where they part.
testing::AssertionResult same_text(const std::string& got, const std::string& wanted) {
  if (got == wanted) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  const std::size_t from = at - std::min(at, std::size_t{60});
  return testing::AssertionFailure()
         << "they part at byte " << at << " of " << got.size() << " and " << wanted.size()
         << ": ..." << got.substr(from, 120) << "\n  against ..." << wanted.substr(from, 120);
}

// A chapter list as lines "name<TAB>address", to be read where lists differ.
std::vector<std::string> lines_of(const std::vector<bookspider::ChapterLink>& chapters) {
  std::vector<std::string> lines;
  for (const bookspider::ChapterLink& chapter : chapters) {
    lines.push_back(chapter.chapter_name + '\t' + chapter.chapter_url);
  }
  return lines;
}

// One download's outcome: what was run, what it named the book, and every
// file of the book's folder by its path there.
struct Downloaded {
  CapturedRun run;
  bookspider::BookNaming naming;
  std::vector<bookspider::ChapterLink> chapters;
  std::map<std::string, std::string> files;
  std::optional<bookspider::BookInfo> info;
};

// As `download BOOK_URL` reads a book: with the built-in channel when the
// address is under its root, else with what the book's pages show.
Downloaded download(const std::filesystem::path& folder, const ServedBook& book, bool learned) {
  std::filesystem::create_directories(folder);
  const auto made = learned ? std::make_unique<bookspider::BiQuGe>(
                                  bookspider::channel_to_learn(book.book_url), quick_limits())
                            : std::make_unique<bookspider::BiQuGe>(book.root, quick_limits());
  bookspider::BiQuGe& site = *made;
  site.books_folder = folder;
  Downloaded done;
  if (learned) {
    const bookspider::LearnedBook learning = bookspider::learn_book(site, book.book_url);
    EXPECT_TRUE(learning.learned()) << bookspider::undecided_message(learning, book.book_url);
    if (!learning.learned()) return done;
    bookspider::read_as_learned(site, learning);
    done.naming = {learning.book_name, learning.author};
  } else {
    done.naming = bookspider::name_book_at(site, book.book_url);
  }
  done.chapters = site.get_chapter_list(book.book_url);
  OutputCapture capture;
  done.run.report = site.start(done.naming.name, book.book_url, {}, done.naming.author);
  const OutputCapture::Output output = capture.finish();
  done.run.errors = output.errors;
  const auto book_folder = folder / utf8_path(done.naming.name);
  if (std::filesystem::exists(book_folder)) done.files = snapshot(book_folder);
  done.info = bookspider::read_book_info(book_folder);
  done.files.erase("book.toml");  // its channel differs; compared apart below
  return done;
}

class BuiltInLayout : public InTempWorkDir, public testing::WithParamInterface<Layout> {};

// The chapter titles and their order, the book's name and author, the
// merged book, the chapter files and the address record are the built-in
// channel's; the record differs in the channel's name alone.
TEST_P(BuiltInLayout, ReadWithNoChannelGivesTheBuiltInChannelsBook) {
  const ServedBook book = GetParam().serve();
  const Downloaded built_in = download(work() / "built-in", book, false);
  const Downloaded learned = download(work() / "learned", book, true);

  ASSERT_TRUE(built_in.run.report.complete()) << built_in.run.errors;
  ASSERT_TRUE(learned.run.report.complete()) << learned.run.errors;
  EXPECT_EQ(built_in.naming.name, book.name);
  EXPECT_EQ(learned.naming.name, built_in.naming.name);
  EXPECT_EQ(learned.naming.author, built_in.naming.author);
  EXPECT_EQ(lines_of(learned.chapters), lines_of(built_in.chapters));
  ASSERT_EQ(built_in.files.count(book.name + ".txt"), 1u);
  EXPECT_TRUE(same_text(built_in.files.at(book.name + ".txt"), book.text));
  // File by file, so that a difference names the file.
  for (const auto& [path, text] : built_in.files) {
    const auto found = learned.files.find(path);
    ASSERT_NE(found, learned.files.end()) << path << " is not in the learned book's folder";
    EXPECT_TRUE(same_text(found->second, text)) << path;
  }
  EXPECT_EQ(learned.files.size(), built_in.files.size());
  ASSERT_TRUE(built_in.info && learned.info);
  EXPECT_EQ(learned.info->channel, bookspider::learned_channel_name);
  bookspider::BookInfo as_built_in = *learned.info;
  as_built_in.channel = built_in.info->channel;
  EXPECT_EQ(as_built_in, *built_in.info);
}

INSTANTIATE_TEST_SUITE_P(Sites, BuiltInLayout,
                         testing::Values(Layout{"DemoSite", demo_book},
                                         Layout{"BookSite", book_site_book},
                                         Layout{"BookSiteSurrounded", surrounded_book_site_book}),
                         layout_name);

}  // namespace
