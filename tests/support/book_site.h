#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/net/limits.h"
#include "loopback_server.h"

// One chapter as the site shows it.
struct SiteChapter {
  std::string title;
  std::vector<std::string> paragraphs;
};

// `count` chapters of realistic Chinese prose, about `characters` characters each.
std::vector<SiteChapter> realistic_chapters(int count, std::size_t characters = 3000);

// `text` with each LF as the host's line ending, written out here rather than
// by the library's own conversion, which the tests check.
std::string host_text(std::string_view text);

// The merged book a run should write for `chapters`, in the host's line ending.
std::string book_text(const std::vector<SiteChapter>& chapters);

// Limits short enough that every fault shows within a second or two.
bookspider::Limits quick_limits();

// quick_limits() with waits long enough that a busy machine or a sanitizer
// build fails no transfer for slowness, for runs of thousands of chapters
// or runs where only something else (the disk, the ports) should fail.
bookspider::Limits patient_limits();

class BookSite;

// One request for a chapter page, as a fault handler sees it.
struct ChapterRequest {
  BookSite& site;
  const httplib::Request& http;
  int number;
  int attempt;  // this chapter's requests so far, this one included
};

// A loopback novel site holding one book: its chapter list at /book/ and
// chapter N at /chapter/N.html. A fault handler sees every chapter request
// first and may answer it in place of the normal page.
class BookSite {
 public:
  // Returns true when it answered the request itself.
  using Fault = std::function<bool(const ChapterRequest& request, httplib::Response& response)>;

  // `host`: the address to serve on, one of the calling thread's network namespace.
  explicit BookSite(std::vector<SiteChapter> chapters, Fault fault = {}, int threads = 8,
                    std::string host = "127.0.0.1");
  ~BookSite();  // lets stalled requests go before the server stops

  std::string base_url() const { return server_.base_url(); }
  std::string book_url() const { return base_url() + "book/"; }
  std::string chapter_url(int number) const;

  // The address record a download of chapters `numbers` leaves beside its
  // chapter files, each chapter numbered as the site lists it.
  std::string address_record(const std::vector<int>& numbers) const;

  // Requests seen so far for chapter `number`, and for the chapter list.
  int attempts(int number) const;
  int list_requests() const;
  // Every chapter request, in arrival order.
  struct SeenRequest {
    int number;
    httplib::Headers headers;
  };
  std::vector<SeenRequest> chapter_requests() const;
  int connections_accepted() const { return server_.connections_accepted(); }

  // From now on the chapter list address answers with `body` and `status`.
  void replace_chapter_list(std::string body, int status = 200);

  // For a fault handler: holds the request until the site is destroyed (or
  // `longest` passes), as a server that stopped answering would.
  void stall(std::chrono::milliseconds longest = std::chrono::seconds(30));

  // From now on the chapter list is answered only after `delay`.
  void delay_chapter_list(std::chrono::milliseconds delay);

 private:
  void answer_chapter(const httplib::Request& request, httplib::Response& response);

  const std::vector<SiteChapter> chapters_;
  const Fault fault_;
  mutable std::mutex mutex_;
  std::map<int, int> attempts_;
  int list_requests_ = 0;
  std::optional<std::string> list_body_;
  int list_status_ = 200;
  std::chrono::milliseconds list_delay_{0};
  int listen_socket_ = -1;
  std::vector<SeenRequest> seen_;
  bool released_ = false;
  std::condition_variable release_;
  testsite::LoopbackServer server_;  // last: stopped before the state its handlers use goes
};

// Answers with `page` declaring its full length, but drops the connection
// after sending about half of it, cut between two paragraphs.
void answer_with_dropped_body(httplib::Response& response, std::string page);
