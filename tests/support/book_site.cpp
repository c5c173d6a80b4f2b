/*
 * Serves a small book over loopback HTTP and builds the texts and limits that tests run with or
 * compare against. A chapter request is counted and recorded under mutex_, then offered to the
 * fault handler, and answered from chapters_ when the handler declines. The same mutex guards the
 * replaceable chapter list, its delay and the release flag, so code holding it must not call
 * stall() or the counting getters. Destruction wakes held requests first and stops the server
 * afterwards.
 */
#include "book_site.h"

#include "bookspider/pages/line_endings.h"
#include "site_pages.h"

// Titles count from 1 while the site's addresses count from 0, so the chapter titled 第1章 is served
// at chapter/0.html.
std::vector<SiteChapter> realistic_chapters(int count, std::size_t characters) {
  std::vector<SiteChapter> chapters;
  for (int i = 0; i < count; ++i) {
    chapters.push_back({"第" + std::to_string(i + 1) + "章 风起云涌",
                        testsite::chinese_paragraphs(static_cast<unsigned>(i) + 1, characters)});
  }
  return chapters;
}

// Works byte by byte, which leaves UTF-8 characters whole because no multi-byte character contains
// the LF byte.
std::string host_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += bookspider::host_line_ending;
    } else {
      out += c;
    }
  }
  return out;
}

std::string book_text(const std::vector<SiteChapter>& chapters) {
  std::string text;
  for (const SiteChapter& chapter : chapters) {
    text += host_text(testsite::book_text_of(chapter.title, chapter.paragraphs));
  }
  return text;
}

bookspider::Limits quick_limits() {
  bookspider::Limits limits;
  limits.connect_timeout = std::chrono::seconds(2);
  limits.stall_timeout = std::chrono::seconds(1);
  limits.retry_passes = 4;
  limits.first_retry_delay = std::chrono::milliseconds(10);
  limits.max_body_bytes = std::size_t{256} << 10;
  limits.max_chapter_bytes = std::size_t{256} << 10;
  return limits;
}

BookSite::BookSite(std::vector<SiteChapter> chapters, Fault fault, int threads, std::string host)
    : chapters_(std::move(chapters)), fault_(std::move(fault)), server_(threads, std::move(host)) {
  server_.server().Get("/book/", [this](const httplib::Request&, httplib::Response& response) {
    std::vector<testsite::ChapterEntry> entries;
    for (std::size_t i = 0; i < chapters_.size(); ++i) {
      entries.push_back({"chapter/" + std::to_string(i) + ".html", chapters_[i].title});
    }
    // A cookie the scraper's own session keeps; chapter downloads must not send it.
    response.set_header("Set-Cookie", "visitor=list; Path=/");
    std::chrono::milliseconds delay;
    {
      // The delay is copied out in its own scope because stall() locks mutex_ itself, and one
      // thread must not lock a std::mutex twice.
      const std::lock_guard lock(mutex_);
      delay = list_delay_;
    }
    if (delay.count() > 0) stall(delay);
    const std::lock_guard lock(mutex_);
    // Counted after the delay, so a request still being held does not show in list_requests() yet.
    ++list_requests_;
    if (list_body_) {
      response.status = list_status_;
      response.set_content(*list_body_, "text/html; charset=utf-8");
      return;
    }
    response.set_content(testsite::chapter_list_page("测试之书", entries),
                         "text/html; charset=utf-8");
  });
  server_.server().Get(R"(/chapter/(\d+)\.html)",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         answer_chapter(request, response);
                       });
  // This callback replaces the library's default one, so it calls that first, then keeps the
  // descriptor for the listen call below.
  server_.server().set_socket_options([this](socket_t socket) {
    httplib::default_socket_options(socket);
    listen_socket_ = socket;
  });
  server_.start();
#ifndef _WIN32
  // Debian's compiled cpp-httplib listens with a backlog of 5: a burst of
  // hundreds of connects would then wait for SYN resends, and a client
  // time-out could cut them off. Where the header is compiled in (Windows),
  // CPPHTTPLIB_LISTEN_BACKLOG sets it, and a second listen call there would
  // not raise it anyway.
  ::listen(listen_socket_, SOMAXCONN);
#endif
}

BookSite::~BookSite() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so that a waiter cannot test the flag and then miss the notification. It
    // has to precede the stop, or a handler could stay held for up to its `longest`.
    released_ = true;
  }
  release_.notify_all();
  server_.stop();
}

std::string BookSite::chapter_url(int number) const {
  return base_url() + "chapter/" + std::to_string(number) + ".html";
}

int BookSite::attempts(int number) const {
  const std::lock_guard lock(mutex_);
  const auto found = attempts_.find(number);
  return found == attempts_.end() ? 0 : found->second;
}

int BookSite::list_requests() const {
  const std::lock_guard lock(mutex_);
  return list_requests_;
}

std::vector<BookSite::SeenRequest> BookSite::chapter_requests() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

std::string BookSite::address_record(const std::vector<int>& numbers) const {
  std::string record;
  for (const int number : numbers) {
    record += std::to_string(number) + '\t' + chapter_url(number) +
              std::string(bookspider::host_line_ending);
  }
  return record;
}

void BookSite::replace_chapter_list(std::string body, int status) {
  const std::lock_guard lock(mutex_);
  list_body_ = std::move(body);
  list_status_ = status;
}

void BookSite::delay_chapter_list(std::chrono::milliseconds delay) {
  const std::lock_guard lock(mutex_);
  list_delay_ = delay;
}

void BookSite::stall(std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  // Waiting gives up mutex_, so other handlers keep running. The predicate ignores spurious
  // wake-ups and returns at once when the site is already being destroyed.
  release_.wait_for(lock, longest, [this] { return released_; });
}

void BookSite::answer_chapter(const httplib::Request& request, httplib::Response& response) {
  const int number = std::stoi(request.matches[1].str());
  int attempt = 0;
  {
    const std::lock_guard lock(mutex_);
    attempt = ++attempts_[number];
    seen_.push_back({number, request.headers});
  }
  // Runs with mutex_ free, since the handler may call stall() or attempts(). It comes before the
  // range check, so it can also answer for a number the book does not have.
  if (fault_ && fault_({*this, request, number, attempt}, response)) return;
  if (number < 0 || static_cast<std::size_t>(number) >= chapters_.size()) {
    response.status = 404;
    return;
  }
  const SiteChapter& chapter = chapters_[static_cast<std::size_t>(number)];
  response.set_content(testsite::chapter_page(chapter.title, chapter.paragraphs),
                       "text/html; charset=utf-8");
}

void answer_with_dropped_body(httplib::Response& response, std::string page) {
  // Read before the lambda's capture moves the page away.
  const std::size_t length = page.size();
  response.set_content_provider(
      length, "text/html; charset=utf-8",
      [page = std::move(page)](std::size_t, std::size_t, httplib::DataSink& sink) {
        // Cut between paragraphs: what arrives is a well-formed page, only shorter.
        const std::size_t cut = page.rfind("<br />", page.size() / 2);
        sink.write(page.data(), cut == std::string::npos ? page.size() / 2 : cut);
        return false;  // the server gives up: the connection closes short of the length
      });
}

bookspider::Limits patient_limits() {
  bookspider::Limits limits = quick_limits();
  limits.connect_timeout = std::chrono::seconds(20);
  limits.stall_timeout = std::chrono::seconds(20);
  return limits;
}
