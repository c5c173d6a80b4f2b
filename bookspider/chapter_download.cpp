#include "bookspider/chapter_download.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "bookspider/error.h"
#include "bookspider/transfer.h"

namespace bookspider {

struct ChapterDownloader::Transfer {
  FailedChapter chapter;
  CurlEasy easy;
  TransferState state;
};

namespace {

void check(CURLMcode code, const char* call) {
  if (code != CURLM_OK) throw Error(std::string(call) + " failed: " + curl_multi_strerror(code));
}

// Chapter requests ask the server to close, so the side that waits out
// TIME_WAIT is the server's, not ours.
CurlHeaderList chapter_headers() {
  CurlHeaderList headers = browser_headers();
  append_header(headers, "Connection: close");
  return headers;
}

// Each chapter opens a fresh connection. A connection we close ourselves
// would hold its local port in TIME_WAIT for one to four minutes, and a book
// of thousands of chapters would run out of ports (Windows has 16,384). The
// response is whole by the time curl closes, so closing abortively loses nothing.
int close_without_time_wait(void*, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    const linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
  }
  return CURL_SOCKOPT_OK;
}

}  // namespace

ChapterDownloader::ChapterDownloader(const Limits& limits, std::filesystem::path cache_path,
                                     ChapterPermits& permits, std::vector<FailedChapter>& failed)
    : limits_(limits), permits_(permits), failed_(failed), headers_(chapter_headers()),
      multi_(make_multi()),
      writer_(std::move(cache_path), [multi = multi_.get()] { curl_multi_wakeup(multi); }) {}

ChapterDownloader::~ChapterDownloader() {
  for (auto& [easy, transfer] : transfers_) curl_multi_remove_handle(multi_.get(), easy);
}

void ChapterDownloader::run_pass(const std::vector<FailedChapter>& chapters) {
  std::size_t next = 0;
  while (next < chapters.size() || in_hand_ > 0) {
    while (next < chapters.size() && permits_.try_acquire()) download(chapters[next++]);
    if (in_hand_ == 0 && next < chapters.size()) {
      throw Error("chapter download: no permit free while no chapter is in hand");
    }
    int running = 0;
    check(curl_multi_perform(multi_.get(), &running), "curl_multi_perform");
    collect_transfers();
    collect_writes();
    if (in_hand_ > 0) wait_for_activity();
  }
}

// Holds a permit already. A chapter whose transfer cannot even be set up is
// failed like any other, so a later pass tries it again.
void ChapterDownloader::download(const FailedChapter& chapter) {
  ++in_hand_;
  try {
    auto transfer = std::make_unique<Transfer>(Transfer{chapter, make_easy(), {}});
    CURL* easy = transfer->easy.get();
    configure_transfer(easy, chapter.url, limits_, headers_.get(), transfer->state);
    set_option(easy, CURLOPT_FRESH_CONNECT, 1L);
    set_option(easy, CURLOPT_FORBID_REUSE, 1L);
    set_option(easy, CURLOPT_SOCKOPTFUNCTION, &close_without_time_wait);
    check(curl_multi_add_handle(multi_.get(), easy), "curl_multi_add_handle");
    transfers_.emplace(easy, std::move(transfer));
  } catch (const std::exception&) {
    fail(chapter.url, chapter.file_name);
  }
}

void ChapterDownloader::collect_transfers() {
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    curl_multi_remove_handle(multi_.get(), easy);
    const auto found = transfers_.find(easy);
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers_.erase(found);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && status == 200) {
      writer_.submit({std::move(transfer->chapter.url), transfer->chapter.file_name,
                      std::move(transfer->state.body.bytes)});
    } else {
      fail(transfer->chapter.url, transfer->chapter.file_name);
    }
  }
}

void ChapterDownloader::collect_writes() {
  for (WrittenChapter& chapter : writer_.take_finished()) {
    if (chapter.written) {
      --in_hand_;
      permits_.release();
    } else {
      fail(chapter.url, chapter.number);
    }
  }
}

void ChapterDownloader::fail(const std::string& url, int number) {
  failed_.push_back({url, number});
  --in_hand_;
  permits_.release();
}

void ChapterDownloader::wait_for_activity() {
  check(curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr), "curl_multi_poll");
}

}  // namespace bookspider
