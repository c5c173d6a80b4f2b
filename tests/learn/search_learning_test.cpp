// Learning a site's search from its form: where the form is, how it is
// asked, and the hit list found from the book's row; and what is said
// when there is no form or the book is not among the hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bookspider/channel/channel_pages.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/run/biquge.h"
#include "book_site.h"
#include "captured_run.h"
#include "learning_site.h"

namespace {

using testsite::LearningSite;
using testsite::LearningSiteOptions;
using testsite::SearchLayout;

LearningSiteOptions site_options(SearchLayout search, bool gbk) {
  LearningSiteOptions options;
  options.search = search;
  options.gbk = gbk;
  options.chapters = 6;
  options.threads = 4;
  return options;
}

struct Learned {
  bookspider::LearnedBook book;
  bookspider::LearnedSearch search;
  std::size_t requests = 0;  // the search learning's alone
};

Learned learn(const LearningSite& site, const std::string& title) {
  bookspider::BiQuGe reader(bookspider::channel_to_learn(site.book_url()), quick_limits());
  Learned learned;
  learned.book = bookspider::learn_book(reader, site.book_url());
  EXPECT_TRUE(learned.book.learned()) << bookspider::undecided_message(learned.book, site.book_url());
  const std::size_t before = site.requests();
  learned.search = bookspider::learn_site_search(reader, learned.book, site.book_url(), title);
  learned.requests = site.requests() - before;
  return learned;
}

struct SearchFamily {
  const char* name;
  SearchLayout layout;
  bool gbk;
  bookspider::SearchMethod method;
  const char* charset;
  const char* field;  // the keyword's field alone, or
  const char* body;   // the form's fields with it
  // The home page when the book's page has no form, the search, and the
  // page it was sent on to.
  std::size_t requests;
  std::size_t hits;
};

class SearchLearning : public testing::TestWithParam<SearchFamily> {};

// The form is found where it is, the login or comment form beside it left
// alone; it is asked as a browser asks it (method, fields, charset), and
// the learned channel's own search then lists every row of hits, the book
// among them with its name, author (label taken out) and address.
TEST_P(SearchLearning, LearnsTheFormAndTheHitsAndTheChannelSearchesWithThem) {
  const SearchFamily& family = GetParam();
  const LearningSite site(site_options(family.layout, family.gbk));
  const Learned learned = learn(site, site.book_name());
  ASSERT_TRUE(learned.search.found()) << learned.search.undecided;
  const bookspider::SearchDescription& search = learned.search.search;
  EXPECT_EQ(search.method, family.method);
  EXPECT_EQ(search.charset, family.charset);
  EXPECT_EQ(search.field, family.field);
  EXPECT_EQ(search.body, family.body);
  EXPECT_EQ(learned.search.straight_to_book, family.layout == SearchLayout::straight_to_book);
  EXPECT_EQ(learned.requests, family.requests);

  bookspider::Channel channel = learned.book.channel;
  channel.search = search;
  bookspider::BiQuGe reader(channel, quick_limits());
  const std::vector<bookspider::BookRecord> hits = reader.search_book(site.book_name());
  EXPECT_EQ(hits.size(), family.hits);
  const auto book = std::find_if(hits.begin(), hits.end(), [&](const bookspider::BookRecord& hit) {
    return hit.book_url == site.book_url();
  });
  ASSERT_NE(book, hits.end());
  EXPECT_EQ(book->book_name, site.book_name());
  EXPECT_EQ(book->author, site.author());
  if (family.layout != SearchLayout::straight_to_book) {
    EXPECT_EQ(book->latest_chapter, "第6章 长河落日");
    EXPECT_EQ(hits.at(1).book_name, "青灯照夜");
    EXPECT_EQ(hits.back().author, "北冥");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SearchLearning,
    testing::Values(
        SearchFamily{"GetFormOnTheBookPageHitsInATable", SearchLayout::get_table, false,
                     bookspider::SearchMethod::get, "UTF-8", "", "", 1, 4},
        SearchFamily{"GbkPostFormOnTheHomePageHitsInAList", SearchLayout::post_list_home, true,
                     bookspider::SearchMethod::post, "GBK", "",
                     "searchtype=articlename&searchkey={keyword}&page=1", 2, 4},
        SearchFamily{"SearchSentStraightToTheBook", SearchLayout::straight_to_book, false,
                     bookspider::SearchMethod::get, "UTF-8", "", "", 2, 1}),
    [](const testing::TestParamInfo<SearchFamily>& info) { return info.param.name; });

// What cannot be learned is said, and no search is asked for nothing.
TEST(SearchLearningFails, WithoutAFormOrWithoutTheBookAmongTheHits) {
  {
    const LearningSite site(site_options(SearchLayout::none, false));
    const Learned learned = learn(site, site.book_name());
    EXPECT_FALSE(learned.search.found());
    EXPECT_NE(learned.search.undecided.find("has a search form"), std::string::npos)
        << learned.search.undecided;
    EXPECT_EQ(learned.requests, 1u);  // the home page
  }
  {
    const LearningSite site(site_options(SearchLayout::get_table, false));
    const Learned learned = learn(site, "不在此站");
    EXPECT_FALSE(learned.search.found());
    EXPECT_NE(learned.search.undecided.find("the search for 不在此站 did not list the book"),
              std::string::npos)
        << learned.search.undecided;
    EXPECT_EQ(site.searches(), 1u);
  }
}

// Pages as small sites write them, handed to the learner with no server:
// the form's fields, action and charset as asked, and the row found however
// the hits are laid out and however the book's link is written.
struct FormAndHits {
  const char* name;
  const char* book_page;  // the book's page (its form, when it has one)
  const char* home_page;  // nullptr: the site answers 404
  const char* answer;     // the search's answer
  bookspider::SearchMethod method;
  const char* address, *field, *body, *charset;
  const char* asked;  // the search's address, and its form after a tab
  std::size_t hits;
};

constexpr const char* book_url = "http://www.site.test/book/7/";

std::string page(const char* body) {
  return std::string("<html><head><meta charset=\"utf-8\"><title>书</title></head><body>") + body +
         "</body></html>";
}

class SearchFromPages : public testing::TestWithParam<FormAndHits> {};

TEST_P(SearchFromPages, TheFormIsAskedAsABrowserAsksItAndTheBooksRowFound) {
  const FormAndHits& pages = GetParam();
  bookspider::LearnedBook book;
  book.channel = bookspider::channel_to_learn(book_url);
  book.channel.learned = true;
  book.book_name = "青灯夜雨";
  book.author = "沈白";
  book.page = {page(pages.book_page), "text/html", book_url, 200};
  std::vector<std::string> asked;
  const auto fetch = [&](const std::string& address, const std::optional<std::string>& form) {
    asked.push_back(address + (form ? "\t" + *form : ""));
    bookspider::FetchedPage answer{{}, "text/html", address, 200};
    if (address == "http://www.site.test/") {
      answer.body = pages.home_page ? page(pages.home_page) : "";
      answer.status = pages.home_page ? 200 : 404;
    } else {
      answer.body = page(pages.answer);
    }
    return answer;
  };
  const bookspider::LearnedSearch learned = bookspider::learn_search(book, book_url, "青灯夜雨", fetch);
  ASSERT_TRUE(learned.found()) << learned.undecided;
  EXPECT_EQ(learned.search.method, pages.method);
  EXPECT_EQ(learned.search.address, pages.address);
  EXPECT_EQ(learned.search.field, pages.field);
  EXPECT_EQ(learned.search.body, pages.body);
  EXPECT_EQ(learned.search.charset, pages.charset);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), pages.asked);
  EXPECT_EQ(asked.size(), pages.home_page ? 2u : 1u);

  bookspider::Channel channel = book.channel;
  channel.search = learned.search;
  const std::vector<bookspider::BookRecord> hits = bookspider::ChannelPages(channel).search_answer(
      page(pages.answer), "text/html", asked.back().substr(0, asked.back().find('\t')),
      asked.back().substr(0, asked.back().find('\t')));
  EXPECT_EQ(hits.size(), pages.hits);
  const auto hit = std::find_if(hits.begin(), hits.end(), [](const bookspider::BookRecord& record) {
    return record.book_name == "青灯夜雨";
  });
  ASSERT_NE(hit, hits.end());
  EXPECT_EQ(hit->author, "沈白");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SearchFromPages,
    testing::Values(
        // A GET form's action loses its query to the form's fields, which
        // go as a browser sends them untouched (the selected option, the
        // checked radio button); the book's link names its index page and
        // a fragment.
        FormAndHits{"DivRowsTheAuthorAfterALabel",
                    "<form action=\"/modules/article/search.php?act=s\"><input type=\"hidden\" "
                    "name=\"t\" value=\"1\"><select name=\"searchtype\"><option value=\"author\">"
                    "作者</option><option value=\"articlename\" selected>书名</option></select>"
                    "<input name=\"searchkey\"><input type=\"radio\" name=\"m\" value=\"1\">"
                    "<input type=\"radio\" name=\"m\" value=\"2\" checked></form>",
                    nullptr,
                    "<div id=\"results\"><div class=\"item\"><h3><a href=\"/book/9/\">青灯照夜</a>"
                    "</h3><p class=\"author\">作者：南山客</p></div><div class=\"item\"><h3><a "
                    "href=\"/book/7/index.html#top\">青灯夜雨</a></h3><p class=\"author\">作者：沈白"
                    "</p></div><div class=\"item\"><h3><a href=\"/book/8/\">夜雨</a></h3><p "
                    "class=\"author\">作者：北冥</p></div></div>",
                    bookspider::SearchMethod::get,
                    "/modules/article/search.php?t=1&searchtype=articlename&searchkey={keyword}&m=2",
                    "", "", "UTF-8",
                    "http://www.site.test/modules/article/search.php?t=1&searchtype=articlename&"
                    "searchkey=%E9%9D%92%E7%81%AF%E5%A4%9C%E9%9B%A8&m=2",
                    3},
        // An empty action is the page itself; accept-charset over the
        // page's; the host written otherwise, with its port.
        FormAndHits{"DlRowsAPostFormThatAcceptsGbk",
                    "<form method=\"POST\" action=\"\" accept-charset=\"gbk\"><input type=\"text\" "
                    "name=\"wd\"><input type=\"submit\" name=\"go\" value=\"搜索\"></form>",
                    nullptr,
                    "<div class=\"list\"><dl><dt><a href=\"/book/8/\">夜雨</a></dt><dd>北冥</dd></dl>"
                    "<dl><dt><a href=\"http://WWW.SITE.TEST:80/book/7/\">青灯夜雨</a></dt><dd>沈白</dd>"
                    "</dl></div>",
                    bookspider::SearchMethod::post, "/book/7/", "wd", "", "GBK",
                    "http://www.site.test/book/7/\twd=%C7%E0%B5%C6%D2%B9%D3%EA", 2},
        // The form on the home page alone, after a login form; a list of one hit.
        FormAndHits{"OneHitFromTheHomePagesForm", "<p>没有搜索框</p>",
                    "<form action=\"/login.php\" method=\"post\"><input name=\"user\"><input "
                    "type=\"password\" name=\"pass\"></form><form action=\"/so/\"><input "
                    "type=\"search\" name=\"k2\" placeholder=\"输入书名搜索\"></form>",
                    "<ul class=\"result\"><li><a href=\"/book/7/\">青灯夜雨</a> <span>沈白</span>"
                    "</li></ul>",
                    bookspider::SearchMethod::get, "/so/?k2={keyword}", "", "", "UTF-8",
                    "http://www.site.test/so/?k2=%E9%9D%92%E7%81%AF%E5%A4%9C%E9%9B%A8", 1}),
    [](const testing::TestParamInfo<FormAndHits>& info) { return std::string(info.param.name); });

}  // namespace
