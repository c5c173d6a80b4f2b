// A channel's own request headers (a session cookie, say) go to the site's
// root and mirrors only: chapters and a cover a page places on another host
// get the program's ordinary request.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "book_site.h"
#include "captured_run.h"
#include "epub_entries.h"
#include "loopback_server.h"
#include "temp_work_dir.h"

namespace {

constexpr std::string_view cookie_channel = R"toml(
name = "带饼站"
root = "http://127.0.0.1/"

[headers]
Cookie = "session=s3cr3t"

[search]
method = "GET"
address = "s?q={keyword}"
links = '//a/@href'
names = '//a/text()'

[list]
links = '//ul/li/a/@href'
names = '//ul/li/a/text()'
cover = '//img[@id="cover"]/@src'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
)toml";

const std::string cover("\x89PNG\r\n\x1a\n cover bytes", 20);

// One host of the site: it answers chapters and the cover, and keeps the
// Cookie header of every request by path ("" for none).
class Host {
 public:
  explicit Host(std::string address) : server_(4, std::move(address)) {
    server_.server().Get(R"(/c/(\d+)\.html)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
      seen(request);
      const std::string n = request.matches[1];
      response.set_content("<html><body><h1>第" + n + "章</h1><div id=\"text\"><p>第" + n +
                               "章的正文。</p></div></body></html>",
                           "text/html; charset=utf-8");
    });
    server_.server().Get("/cover.png", [this](const httplib::Request& request,
                                              httplib::Response& response) {
      seen(request);
      response.set_content(cover, "image/png");
    });
  }
  testsite::LoopbackServer& server() { return server_; }
  // Binds the host's address; false where the system has no such address
  // (Windows gives only 127.0.0.1 for certain).
  bool start() {
    try {
      server_.start();
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }
  std::string root() const { return server_.base_url(); }
  std::multimap<std::string, std::string> cookies() const {
    const std::lock_guard lock(mutex_);
    return cookies_;
  }

 private:
  void seen(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    cookies_.emplace(request.path, request.get_header_value("Cookie"));
  }
  mutable std::mutex mutex_;
  std::multimap<std::string, std::string> cookies_;
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

class SiteHeaders : public InTempWorkDir, public testing::WithParamInterface<bool> {};

// The site at 127.0.0.1 lists chapters 0-3 on itself and 4-7, and its cover,
// on 127.0.0.2: a host of its own, or one of its mirrors.
TEST_P(SiteHeaders, TheChannelsCookieGoesToItsRootAndMirrorsOnly) {
  const bool other_is_mirror = GetParam();
  std::mutex list_mutex;
  std::string list_cookie;  // the Cookie of the list's request
  Host site("127.0.0.1");
  Host other("127.0.0.2");
  if (!other.start()) GTEST_SKIP() << "127.0.0.2 cannot be bound here";
  site.server().server().Get("/book/", [&](const httplib::Request& request,
                                           httplib::Response& response) {
    std::string page = "<html><body><img id=\"cover\" src=\"" + other.root() + "cover.png\"><ul>";
    for (int n = 0; n < 8; ++n) {
      const std::string host = n < 4 ? "/" : other.root();
      page += "<li><a href=\"" + host + "c/" + std::to_string(n) + ".html\">第" +
              std::to_string(n) + "章</a></li>";
    }
    response.set_content(page + "</ul></body></html>", "text/html; charset=utf-8");
    const std::lock_guard lock(list_mutex);
    list_cookie = request.get_header_value("Cookie");
  });
  ASSERT_TRUE(site.start());
  bookspider::Channel channel = bookspider::read_channel(cookie_channel, "cookie.toml");
  channel.root = site.root();
  if (other_is_mirror) channel.mirrors = {other.root()};
  bookspider::BiQuGe spider(channel, quick_limits());
  spider.formats = bookspider::BookFormats::both;

  const CapturedRun run = run_start(spider, "书", site.root() + "book/");

  ASSERT_TRUE(run.report.complete()) << run.errors;
  {
    const std::lock_guard lock(list_mutex);
    EXPECT_EQ(list_cookie, "session=s3cr3t");
  }
  const auto own = site.cookies();
  EXPECT_EQ(own.size(), 4u);
  for (const auto& [path, cookie] : own) EXPECT_EQ(cookie, "session=s3cr3t") << path;
  const auto elsewhere = other.cookies();
  EXPECT_EQ(elsewhere.size(), 5u);  // four chapters and the cover
  for (const auto& [path, cookie] : elsewhere) {
    EXPECT_EQ(cookie, other_is_mirror ? "session=s3cr3t" : "") << path;
  }
  // The site is on this machine, so a cover here is the site's own: fetched.
  const auto entries = zip_entries(work() / bookspider::utf8_path("书") /
                                   bookspider::utf8_path("书.epub"));
  const ZipEntry* image = entry_named(entries, "OEBPS/cover.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->content, cover);
}

INSTANTIATE_TEST_SUITE_P(Hosts, SiteHeaders, testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "AMirror" : "AnotherHost");
                         });

}  // namespace
