// A site that gives a visitor a cookie with a page that asks it to come
// again ("请刷新"), and wants the cookie back on its list, chapters and
// search: the run keeps the cookie in memory for its site alone, asks such
// a page once more, and sends the cookie with every chapter of the site.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "captured_run.h"
#include "loopback_server.h"
#include "plain_channel.h"
#include "temp_work_dir.h"

namespace {

const std::string cookie_channel = testsite::plain_channel("饼干站");

constexpr const char* cookie_name = "guard";
constexpr const char* reload_page = "<html><body><p>请刷新页面</p></body></html>";

// Which of the site's pages a visitor without its cookie is sent away from.
struct Guarded {
  bool search = false, list = false, chapters = false;
  // The search is sent on to the home page, which gives the cookie.
  bool search_to_home = false;
};

// The chapter page both hosts serve.
std::string chapter_page(const std::string& n) {
  return "<html><body><h1>第" + n + "章</h1><div id=\"text\"><p>第" + n +
         "章的正文。</p></div></body></html>";
}

// The site at 127.0.0.1: its search, its list at /book/ naming chapters 0-3
// on itself and 4-5 on `other` (when given), and its chapters. A guarded
// page answered without the cookie is the reload page, with a fresh cookie.
class CookieSite {
 public:
  CookieSite(Guarded guarded, std::string other_root)
      : guarded_(guarded), other_root_(std::move(other_root)) {
    server_.server().Get("/", [this](const httplib::Request&, httplib::Response& response) {
      give_cookie(response);
      response.set_content("<html><body><p>首页</p></body></html>", "text/html; charset=utf-8");
    });
    server_.server().Get(
        "/s", [this](const httplib::Request& request, httplib::Response& response) {
          ++searches_;
          if (guarded_.search && !has_cookie(request)) {
            if (guarded_.search_to_home) {
              response.set_redirect("/");
            } else {
              refuse(response);
            }
            return;
          }
          response.set_content(
              "<html><body><div class=\"hit\"><a href=\"/book/\">饼干之书</a></div>"
              "</body></html>",
              "text/html; charset=utf-8");
        });
    server_.server().Get(
        "/book/", [this](const httplib::Request& request, httplib::Response& response) {
          ++list_requests_;
          if (guarded_.list && !has_cookie(request)) return refuse(response);
          std::string page = "<html><body><ul>";
          for (int n = 0; n < 6; ++n) {
            const std::string host = n < 4 || other_root_.empty() ? "/" : other_root_;
            page += "<li><a href=\"" + host + "c/" + std::to_string(n) + ".html\">第" +
                    std::to_string(n) + "章</a></li>";
          }
          response.set_content(page + "</ul></body></html>", "text/html; charset=utf-8");
        });
    server_.server().Get(R"(/c/(\d+)\.html)",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           const std::string n = request.matches[1];
                           {
                             const std::lock_guard lock(mutex_);
                             ++chapter_requests_[n];
                           }
                           if (guarded_.chapters && !has_cookie(request)) return refuse(response);
                           response.set_content(chapter_page(n), "text/html; charset=utf-8");
                         });
    server_.start();
  }

  std::string root() const { return server_.base_url(); }
  int searches() const { return searches_.load(); }
  int list_requests() const { return list_requests_.load(); }
  std::map<std::string, int> chapter_requests() const {
    const std::lock_guard lock(mutex_);
    return chapter_requests_;
  }

 private:
  static bool has_cookie(const httplib::Request& request) {
    return request.get_header_value("Cookie").find(std::string(cookie_name) + "=") !=
           std::string::npos;
  }
  // A fresh value each time, as sites that hand out a visitor's id do.
  void give_cookie(httplib::Response& response) {
    response.set_header("Set-Cookie", std::string(cookie_name) + "=v" +
                                          std::to_string(++cookies_given_) + "; Path=/; HttpOnly");
  }
  void refuse(httplib::Response& response) {
    give_cookie(response);
    response.set_content(reload_page, "text/html; charset=utf-8");
  }

  const Guarded guarded_;
  const std::string other_root_;
  std::atomic<int> searches_{0}, list_requests_{0}, cookies_given_{0};
  mutable std::mutex mutex_;
  std::map<std::string, int> chapter_requests_;  // by chapter number
  testsite::LoopbackServer server_{4};           // last: stopped before what its handlers use goes
};

// Another host a list names: it keeps the Cookie header of every request.
class OtherHost {
 public:
  OtherHost() {
    server_.server().Get(
        R"(/c/(\d+)\.html)", [this](const httplib::Request& request, httplib::Response& response) {
          {
            const std::lock_guard lock(mutex_);
            cookies_.push_back(request.get_header_value("Cookie"));
          }
          response.set_content(chapter_page(request.matches[1]), "text/html; charset=utf-8");
        });
  }
  // False where the system has no 127.0.0.2 (Windows gives only 127.0.0.1 for certain).
  bool start() {
    try {
      server_.start();
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }
  std::string root() const { return server_.base_url(); }
  std::vector<std::string> cookies() const {
    const std::lock_guard lock(mutex_);
    return cookies_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> cookies_;
  testsite::LoopbackServer server_{4, "127.0.0.2"};
};

bookspider::Channel channel_at(const std::string& root, bool reload_is_refusal) {
  std::string text(cookie_channel);
  if (reload_is_refusal) text.insert(text.find("[search]"), "refusal_phrases = [\"请刷新\"]\n");
  bookspider::Channel channel = bookspider::read_channel(text, "cookie.toml");
  channel.root = root;
  return channel;
}

// Whether any file under `folder` is named for cookies or holds the site's.
bool holds_a_cookie(const std::filesystem::path& folder) {
  for (const auto& [name, content] : snapshot(folder)) {
    if (name.find("cookie") != std::string::npos ||
        content.find(std::string(cookie_name) + "=v") != std::string::npos ||
        content.find("Netscape HTTP Cookie File") != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct DownloadRow {
  const char* name;
  Guarded guarded;
  bool reload_is_refusal;  // the channel lists 请刷新 among its refusal phrases
  int list_requests;       // the reload page, then the list; or the list alone
};
void PrintTo(const DownloadRow& row, std::ostream* out) { *out << row.name; }

class SiteCookies : public InTempWorkDir, public testing::WithParamInterface<DownloadRow> {};

TEST_P(SiteCookies, TheSitesCookieReachesItsListAndChaptersAndNoOtherHostNorTheDisk) {
  const DownloadRow& row = GetParam();
  OtherHost other;
  const bool two_hosts = other.start();
  CookieSite site(row.guarded, two_hosts ? other.root() : "");
  bookspider::BiQuGe spider(channel_at(site.root(), row.reload_is_refusal), quick_limits());

  const CapturedRun run = run_start(spider, "书", site.root() + "book/");

  ASSERT_TRUE(run.report.complete()) << run.errors;
  const std::string book =
      bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt"));
  for (const char* text : {"第0章的正文。", "第3章的正文。", "第5章的正文。"}) {
    EXPECT_NE(book.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(site.list_requests(), row.list_requests);
  // A reload page asked once more at once is no refusal: the run never slowed down.
  EXPECT_EQ(run.report.refused, 0u);
  const auto chapters = site.chapter_requests();
  EXPECT_EQ(chapters.size(), two_hosts ? 4u : 6u);
  for (const auto& [number, requests] : chapters) {
    // With the list's cookie a chapter comes at its first request; a
    // chapter page that gives the cookie is asked once more.
    EXPECT_LE(requests, row.guarded.list ? 1 : 2) << "chapter " << number;
  }
  // The site's cookie is the site's alone.
  for (const std::string& cookie : other.cookies()) EXPECT_EQ(cookie, "");
  if (two_hosts) {
    EXPECT_EQ(other.cookies().size(), 2u);
  }
  // Kept in memory only: neither the books folder nor the folder round it holds it.
  EXPECT_FALSE(holds_a_cookie(root()));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SiteCookies,
    testing::Values(DownloadRow{"ListAndChaptersWantTheListsCookieAsRefusalPhrase",
                                {.list = true, .chapters = true},
                                true,
                                2},
                    DownloadRow{"ListAndChaptersWantTheListsCookieFoundNothing",
                                {.list = true, .chapters = true},
                                false,
                                2},
                    DownloadRow{"ChapterPagesGiveTheCookie", {.chapters = true}, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct SearchRow {
  const char* name;
  Guarded guarded;
  bool reload_is_refusal;
};
void PrintTo(const SearchRow& row, std::ostream* out) { *out << row.name; }

class SearchCookie : public testing::TestWithParam<SearchRow> {};

TEST_P(SearchCookie, TheSearchIsAskedOnceMoreWithTheCookieItsFirstAnswerGave) {
  const SearchRow& row = GetParam();
  CookieSite site(row.guarded, "");
  bookspider::BiQuGe spider(channel_at(site.root(), row.reload_is_refusal), quick_limits());

  const std::vector<bookspider::BookRecord> hits = spider.search_book("饼干");

  EXPECT_EQ(hits,
            (std::vector<bookspider::BookRecord>{{"饼干之书", "", "", "", site.root() + "book/"}}));
  EXPECT_EQ(site.searches(), 2);
  // With the cookie held, the next search is asked once.
  EXPECT_EQ(spider.search_book("饼干"), hits);
  EXPECT_EQ(site.searches(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SearchCookie,
    testing::Values(SearchRow{"FirstSearchGivesItFoundNothing", {.search = true}, false},
                    SearchRow{"FirstSearchGivesItAsRefusalPhrase", {.search = true}, true},
                    SearchRow{"HomePageGivesIt", {.search = true, .search_to_home = true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
