// Learning a site's search from its form: where the form is, how it is
// asked, and the hit list found from the book's row; and what is said
// when there is no form or the book is not among the hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

}  // namespace
