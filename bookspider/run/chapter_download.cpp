#include "bookspider/run/chapter_download.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <chrono>
#include <limits>

#include "bookspider/run/download_progress.h"
#include "bookspider/error.h"
#include "bookspider/net/addresses.h"
#include "bookspider/net/transfer.h"

namespace bookspider {

struct ChapterDownloader::Transfer {
  Queued chapter;
  CurlEasy easy;
  TransferState state;
  SitePace::Clock::time_point sent;

  bool paused() const { return state.body.waiting_for_budget; }
};

namespace {

// Reading a page's text costs up to this many bytes per byte of page beside
// the page itself (libxml2 reads the page a few blocks at a time). The text
// kept is at most as long as the page; a page that never closes its tags
// costs more: libxml2's stack of open elements, 8 bytes each and grown by
// doubling, came to 4.6 bytes per byte for 8 MiB of "<b>". A page's reading
// is charged before it starts.
constexpr std::size_t parse_cost_per_byte = 6;
// Room a chapter takes when it starts, for its body to grow into (an
// ordinary page of 10 KB fits; a larger one takes its declared length at
// once), and a paused transfer needs before it resumes: one block as curl
// hands it over.
constexpr std::size_t start_room = std::size_t{16} << 10;
constexpr std::size_t resume_room = CURL_MAX_WRITE_SIZE;
// A chapter that gave its room back this often fails instead, so the pass ends.
constexpr int max_restarts = 2;
// A chapter the site answers this often in a pass with a page that is no
// chapter's (its refusal phrase, no title) is given up: a site that is only
// busy lets other pages through meanwhile, and the pace holds the requests
// between, so a page that never comes costs the site a handful of requests.
constexpr int max_page_refusals = 8;
// The loop's longest wait, so that the tick runs well within progress_interval.
constexpr std::chrono::milliseconds loop_wait = progress_interval / 2;

// Chapter requests ask the server to close, so the side that waits out
// TIME_WAIT is the server's, not ours.
CurlHeaderList chapter_headers(const std::vector<std::pair<std::string, std::string>>& own) {
  CurlHeaderList headers = own.empty() ? browser_headers() : browser_headers(own);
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

// A chapter starts only with start_room free beside the room to read a page
// like the latest one, which may be as large as the cap (and is at first one
// of start_room).
std::size_t largest_page_read(std::size_t max_chapter_bytes) {
  return std::max(max_chapter_bytes, start_room);
}

// Whether `budget` holds start_room beside the reading of `page` bytes,
// worked out by division: the product may not fit a size_t.
bool holds(std::size_t budget, std::size_t page) {
  return budget >= start_room && (budget - start_room) / parse_cost_per_byte >= page;
}

std::vector<std::string> origins_of(const std::vector<std::string>& roots) {
  std::vector<std::string> origins;
  for (const std::string& root : roots) origins.push_back(address_origin(root));
  return origins;
}

const Limits& checked(const Limits& limits) {
  check_memory_limits(limits);
  return limits;
}

}  // namespace

std::size_t least_memory_budget(std::size_t max_chapter_bytes) {
  const std::size_t page = largest_page_read(max_chapter_bytes);
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  if (!holds(most, page)) return most;
  return start_room + parse_cost_per_byte * page;
}

void check_memory_limits(const Limits& limits) {
  const std::size_t page = largest_page_read(limits.max_chapter_bytes);
  if (holds(limits.memory_budget, page)) return;
  const bool raising_helps = holds(std::numeric_limits<std::size_t>::max(), page);
  const bool lowering_helps = holds(limits.memory_budget, start_room);
  std::string message = "Limits::memory_budget of " + std::to_string(limits.memory_budget) +
                        " bytes is too small for chapters of up to Limits::max_chapter_bytes = " +
                        std::to_string(limits.max_chapter_bytes) + " bytes: ";
  if (raising_helps) {
    message += "raise memory_budget to at least " +
               std::to_string(least_memory_budget(limits.max_chapter_bytes)) + " bytes";
  }
  if (raising_helps && lowering_helps) message += ", or ";
  if (lowering_helps) {
    message += "lower max_chapter_bytes to at most " +
               std::to_string((limits.memory_budget - start_room) / parse_cost_per_byte) +
               " bytes";
  }
  if (!raising_helps && !lowering_helps) {
    message += "lower max_chapter_bytes and raise memory_budget to at least " +
               std::to_string(least_memory_budget(0)) + " bytes";
  }
  throw Error(message);
}

ChapterDownloader::ChapterDownloader(const Limits& limits, std::filesystem::path cache_path,
                                     ChapterPermits& permits, std::vector<FailedChapter>& failed,
                                     Written on_written, ChapterSite site)
    : limits_(checked(limits)), site_(std::move(site)), permits_(permits), failed_(failed),
      on_written_(std::move(on_written)),
      // Many waits for busy pages fit in the patience with a site that
      // refuses everything, so such a page is tried a few times before the
      // pass gives up.
      pace_(SitePace::Settings{.longest_wait = limits.longest_site_wait,
                               .busy_pages_wait = std::min(SitePace::Settings{}.busy_pages_wait,
                                                           limits.refusal_patience / 16),
                               .rate_cap = site_.rate_cap}),
      budget_(limits.memory_budget),
      headers_(chapter_headers(site_.headers)), plain_headers_(chapter_headers({})),
      site_origins_(origins_of(site_.roots)), multi_(make_multi()),
      parse_reserve_(start_room * parse_cost_per_byte),
      writer_(std::move(cache_path), [multi = multi_.get()] { curl_multi_wakeup(multi); },
              site_.reading) {}

ChapterDownloader::~ChapterDownloader() {
  for (auto& [order, transfer] : transfers_) {
    curl_multi_remove_handle(multi_.get(), transfer->easy.get());
  }
}

bool ChapterDownloader::run_pass(const std::vector<FailedChapter>& chapters, const Tick& tick) {
  failed_in_pass_ = 0;
  std::size_t next = 0;
  auto last_tick = std::chrono::steady_clock::now();
  last_answer_ = last_tick;
  site_refuses_all_ = false;
  for (;;) {
    if (site_refuses_all_) give_up_refused(chapters, next);
    admit(chapters, next);
    if (next == chapters.size() && in_hand_ == 0) return true;
    if (in_hand_ == 0 && may_start()) {
      throw Error("chapter download: no permit free while no chapter is in hand");
    }

    int running = 0;
    check_multi(curl_multi_perform(multi_.get(), &running), "curl_multi_perform");
    collect_transfers();
    collect_writes();
    find_largest_reading();
    resume_paused();
    feed_writer();
    give_room_back_if_stuck();

    if (tick && std::chrono::steady_clock::now() - last_tick >= loop_wait) {
      last_tick = std::chrono::steady_clock::now();
      if (!tick()) {
        stop();
        return false;
      }
    }
    wait_for_activity(next < chapters.size() || !restarts_.empty());
  }
}

// New chapters start only while nobody waits for room: chapters in hand go first.
void ChapterDownloader::admit(const std::vector<FailedChapter>& chapters, std::size_t& next) {
  const bool page_waits = !received_.empty() && writing_ < 2 * writer_.threads();
  if (some_paused_ || page_waits) return;
  // Room for the chapter and, beside it, for parsing a page like the last
  // one: chapters in flight never take the room that pages need to be written.
  const auto has_room = [this] {
    return in_hand_ == 0 ||
           budget_.available() >= start_room + std::max(parse_reserve_, largest_reading_);
  };
  while (!restarts_.empty() && has_room() && may_start()) {
    Queued chapter = std::move(restarts_.front());
    restarts_.pop_front();
    start(std::move(chapter));
  }
  if (!restarts_.empty()) return;
  while (next < chapters.size() && has_room() && may_start() && permits_.try_acquire()) {
    ++in_hand_;
    start({chapters[next++], next_order_++, 0, {}, {}});
  }
}

bool ChapterDownloader::may_start() {
  return pace_.may_start(SitePace::Clock::now(), transfers_.size());
}

// The site has refused everything for too long: the chapters of the pass that
// wait for it fail, so the run goes on to its next pass and ends in bounded time.
void ChapterDownloader::give_up_refused(const std::vector<FailedChapter>& chapters,
                                        std::size_t& next) {
  for (; next < chapters.size(); ++next) {
    failed_.push_back(chapters[next]);
    ++failed_in_pass_;
  }
  while (!restarts_.empty()) {
    fail(restarts_.front().chapter);
    restarts_.pop_front();
  }
}

// Holds a permit already. A chapter whose transfer cannot even be set up is
// failed like any other, so a later pass tries it again.
void ChapterDownloader::start(Queued chapter) {
  try {
    auto transfer = std::make_unique<Transfer>(Transfer{chapter, make_easy(), {}, {}});
    CURL* easy = transfer->easy.get();
    const std::string& url = chapter.page_url.empty() ? chapter.chapter.url : chapter.page_url;
    const bool own = site_origins_.empty() ||
                     std::find(site_origins_.begin(), site_origins_.end(), address_origin(url)) !=
                         site_origins_.end();
    configure_transfer(easy, url, limits_, limits_.max_chapter_bytes,
                       own ? headers_.get() : plain_headers_.get(), transfer->state);
    transfer->state.body.budget = &budget_;
    transfer->state.body.reading_cost_per_byte = parse_cost_per_byte;
    transfer->state.body.largest_reading = &largest_reading_;
    // A channel's pages may come in another charset: their reading checks them.
    if (!site_.reading) transfer->state.body.utf8.emplace(url);
    set_option(easy, CURLOPT_PRIVATE, static_cast<void*>(transfer.get()));
    set_option(easy, CURLOPT_FRESH_CONNECT, 1L);
    set_option(easy, CURLOPT_FORBID_REUSE, 1L);
    set_option(easy, CURLOPT_SOCKOPTFUNCTION, &close_without_time_wait);
    if (site_.cookies) site_.cookies->attach(easy);
    check_multi(curl_multi_add_handle(multi_.get(), easy), "curl_multi_add_handle");
    transfer->state.body.charged = std::min(start_room, budget_.available());
    budget_.try_take(transfer->state.body.charged);
    transfer->sent = SitePace::Clock::now();
    pace_.started(transfer->sent);
    transfers_.emplace(chapter.order, std::move(transfer));
  } catch (const std::exception&) {
    fail(chapter.chapter);
  }
}

void ChapterDownloader::collect_transfers() {
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    curl_multi_remove_handle(multi_.get(), easy);
    void* owner = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
    const auto found = transfers_.find(static_cast<Transfer*>(owner)->chapter.order);
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers_.erase(found);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const auto now = SitePace::Clock::now();
    // However its body ended (an error page need not be UTF-8), a refusal
    // asks the run to slow down.
    if (is_refusal(status)) {
      budget_.give(transfer->state.body.charged);
      refused(std::move(transfer->chapter), transfer->sent, now, site_retry_after(easy));
      continue;
    }
    std::string& body = transfer->state.body.bytes;
    const auto& utf8 = transfer->state.body.utf8;
    const bool whole = result == CURLE_OK && status == 200 && (!utf8 || utf8->ends_whole());
    // A channel's whole page may yet prove a refusal: it counts once read,
    // so that a refusal page never raises the pace.
    if (status != 0 && !(site_.reading && whole)) {
      pace_.answered(now, transfer->sent);
      last_answer_ = now;
    }
    if (whole) {
      // Kept in order of start: the oldest page is parsed first, the youngest gives way first.
      const std::uint64_t order = transfer->chapter.order;
      const std::size_t charge = transfer->state.body.charged;
      parse_reserve_ = body.size() * parse_cost_per_byte;
      const char* content_type = nullptr;
      if (site_.reading) curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type);
      const bool new_cookie = site_.cookies && cookies_seen_.any_new(easy);
      received_.insert(
          std::find_if(received_.begin(), received_.end(),
                       [&](const Received& page) { return page.chapter.order > order; }),
          {std::move(transfer->chapter), std::move(body), charge,
           content_type ? content_type : "", transfer->sent, new_cookie});
    } else {
      budget_.give(transfer->state.body.charged);
      fail(transfer->chapter.chapter);
    }
  }
}

// A refused chapter goes back to wait for the site's pace, keeping its
// permit and its place; it has not failed. Once the site has refused
// everything for refusal_patience, the pass gives up on it.
void ChapterDownloader::refused(Queued chapter, SitePace::Clock::time_point sent,
                                SitePace::Clock::time_point now,
                                std::optional<std::chrono::seconds> retry_after) {
  pace_.refused(now, sent, retry_after);
  if (now - last_answer_ >= limits_.refusal_patience) site_refuses_all_ = true;
  if (site_refuses_all_) {
    fail(chapter.chapter);
    return;
  }
  requeue(std::move(chapter));
}

// Back into the pass at its place, keeping its permit, before any new chapter.
void ChapterDownloader::requeue(Queued chapter) {
  restarts_.insert(std::find_if(restarts_.begin(), restarts_.end(),
                                [&](const Queued& queued) { return queued.order > chapter.order; }),
                   std::move(chapter));
}

// Pages go to the writer in the order they started, each once its parse fits
// the budget; a few wait at the writer so that its threads never idle.
void ChapterDownloader::feed_writer() {
  while (!received_.empty() && writing_ < 2 * writer_.threads()) {
    Received& page = received_.front();
    const std::size_t parse_cost = page.body.size() * parse_cost_per_byte;
    if (!budget_.try_take(parse_cost)) return;
    ++writing_;
    const FailedChapter& chapter = page.chapter.chapter;
    writer_.submit({chapter.url, chapter.file_name, std::move(page.body), page.charge + parse_cost,
                    page.chapter.page_url, std::move(page.content_type), page.chapter.so_far});
    // Only a channel's page may go back into the pass from the writer.
    if (site_.reading) {
      in_writer_.insert_or_assign(chapter.file_name,
                                  Writing{std::move(page.chapter), page.sent, page.new_cookie});
    }
    received_.pop_front();
  }
}

void ChapterDownloader::collect_writes() {
  for (WrittenChapter& chapter : writer_.take_finished()) {
    budget_.give(chapter.charge);
    --writing_;
    Writing writing;
    if (site_.reading) {
      const auto handed = in_writer_.find(chapter.number);
      writing = std::move(handed->second);
      in_writer_.erase(handed);
      // A channel's page counts as an answer once read and found no refusal.
      if (chapter.outcome != WrittenChapter::Outcome::refused) {
        last_answer_ = SitePace::Clock::now();
        pace_.answered(last_answer_, writing.sent);
      }
    }
    const FailedChapter which{std::move(chapter.url), chapter.number};
    if (chapter.outcome == WrittenChapter::Outcome::written) {
      if (chapter.without_text) ++without_text_;
      if (on_written_) on_written_(which);
      end(true);
      continue;
    }
    const bool goes_on = chapter.outcome == WrittenChapter::Outcome::more_pages ||
                         chapter.outcome == WrittenChapter::Outcome::refused;
    if (goes_on && stopped_) {
      end(false);  // a stopped run keeps only whole chapters
      continue;
    }
    if (chapter.outcome == WrittenChapter::Outcome::more_pages) {
      writing.chapter.page_url = std::move(chapter.next_page);
      writing.chapter.so_far = std::move(chapter.so_far);
      requeue(std::move(writing.chapter));
      continue;
    }
    if (chapter.outcome == WrittenChapter::Outcome::refused && writing.new_cookie &&
        !writing.chapter.asked_with_cookie) {
      // Most likely the page that gives a new visitor its cookie and asks
      // it to come again: not the site asking the run to slow down.
      writing.chapter.asked_with_cookie = true;
      requeue(std::move(writing.chapter));
      continue;
    }
    if (chapter.outcome == WrittenChapter::Outcome::refused) {
      // A page that says "too many requests" with a 200 is a refusal all the same.
      const auto now = SitePace::Clock::now();
      pace_.refused_by_page(now, writing.sent);
      if (now - last_answer_ >= limits_.refusal_patience) site_refuses_all_ = true;
      if (++writing.chapter.page_refusals >= max_page_refusals) {
        give_up(writing.chapter.chapter,
                chapter.refusal_phrase ? "页面含有拒绝语" : "页面没有章节标题或正文");
      } else if (site_refuses_all_) {
        fail(writing.chapter.chapter);
      } else {
        // Behind the chapters waiting, not at its place: a page that holds
        // the phrase in its story would otherwise go first each time and
        // keep the others, whose answers show the site is not busy, waiting.
        restarts_.push_back(std::move(writing.chapter));
      }
      continue;
    }
    if (chapter.outcome == WrittenChapter::Outcome::not_saved && save_error_.empty()) {
      save_error_ = chapter.error;
    }
    if (chapter.outcome == WrittenChapter::Outcome::channel_gave_up && channel_error_.empty()) {
      channel_error_ = chapter.error;
    }
    fail(which);
  }
}

// Pages leave the run (written, failed, given up) between transfers' growth:
// the largest reading held is found anew, from the pages still held.
void ChapterDownloader::find_largest_reading() {
  largest_reading_ = 0;
  for (const Received& page : received_) {
    largest_reading_ = std::max(largest_reading_, page.body.size() * parse_cost_per_byte);
  }
  for (const auto& [order, transfer] : transfers_) {
    const BodyBuffer& body = transfer->state.body;
    if (body.charged > start_room) {
      largest_reading_ = std::max(largest_reading_, body.charged * parse_cost_per_byte);
    }
  }
}

// Oldest first: the chapter that started first is the first to get room.
void ChapterDownloader::resume_paused() {
  if (budget_.take_refused()) some_paused_ = true;
  if (!some_paused_) return;
  bool still_paused = false;
  for (auto& [order, transfer] : transfers_) {
    if (!transfer->paused()) continue;
    // Resumed, a transfer that still finds no room would only pause again.
    if (budget_.available() >= std::max(resume_room, transfer->state.body.room_needed)) {
      transfer->state.body.waiting_for_budget = false;
      curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);  // may pause it again at once
    }
    still_paused = still_paused || transfer->paused();
  }
  some_paused_ = still_paused;
}

// When every chapter in hand waits for room and no page is being written,
// nothing would ever give room back: the youngest chapters holding some give
// it up, one by one until the oldest can go on, and start again later. A
// chapter that needs more than the whole budget, or that gave its room back
// too often, fails.
void ChapterDownloader::give_room_back_if_stuck() {
  const auto all_paused = [this] {
    return std::all_of(transfers_.begin(), transfers_.end(),
                       [](const auto& entry) { return entry.second->paused(); });
  };
  while (writing_ == 0 && (!transfers_.empty() || !received_.empty()) && all_paused()) {
    give_room_back(youngest_holder());
    resume_paused();
    feed_writer();
  }
}

ChapterDownloader::Queued ChapterDownloader::youngest_holder() {
  if (!received_.empty() &&
      (transfers_.empty() || received_.back().chapter.order > transfers_.rbegin()->first)) {
    Received& page = received_.back();
    budget_.give(page.charge);
    Queued chapter = std::move(page.chapter);  // a page given up is fetched anew
    received_.pop_back();
    return chapter;
  }
  const auto youngest = std::prev(transfers_.end());
  Transfer& transfer = *youngest->second;
  curl_multi_remove_handle(multi_.get(), transfer.easy.get());
  budget_.give(transfer.state.body.charged);
  Queued chapter = transfer.chapter;
  transfers_.erase(youngest);
  return chapter;
}

void ChapterDownloader::give_room_back(Queued chapter) {
  const bool alone = transfers_.empty() && received_.empty();
  if (alone || ++chapter.restarts > max_restarts) {
    fail(chapter.chapter);
    return;
  }
  restarts_.insert(std::find_if(restarts_.begin(), restarts_.end(),
                                [&](const Queued& queued) { return queued.order > chapter.order; }),
                   std::move(chapter));
}

void ChapterDownloader::fail(const FailedChapter& chapter) {
  failed_.push_back(chapter);
  ++failed_in_pass_;
  end(false);
}

// Failed for good: not among the chapters a later pass asks for again.
void ChapterDownloader::give_up(const FailedChapter& chapter, std::string reason) {
  given_up_.insert_or_assign(chapter.file_name, std::move(reason));
  ++failed_in_pass_;
  end(false);
}

void ChapterDownloader::end(bool written) {
  if (written) ++written_;
  --in_hand_;
  permits_.release();
}

// Ends every chapter in hand without recording it: a stopped run takes only
// the files already whole.
void ChapterDownloader::stop() {
  stopped_ = true;
  for (auto& [order, transfer] : transfers_) {
    curl_multi_remove_handle(multi_.get(), transfer->easy.get());
    budget_.give(transfer->state.body.charged);
    end(false);
  }
  transfers_.clear();
  for (const Received& page : received_) {
    budget_.give(page.charge);
    end(false);
  }
  received_.clear();
  for (std::size_t i = 0; i < restarts_.size(); ++i) end(false);
  restarts_.clear();
  for (const ReceivedChapter& page : writer_.finish()) {
    budget_.give(page.charge);
    --writing_;
    in_writer_.erase(page.number);
    end(false);
  }
  collect_writes();
}

// While chapters wait only for the site's pace, the loop wakes when the
// next may start rather than at its usual interval.
void ChapterDownloader::wait_for_activity(bool chapters_wait) {
  auto wait = loop_wait;
  if (chapters_wait && pace_.paced() && transfers_.size() < pace_.in_flight_limit()) {
    wait = std::clamp(pace_.next_start_in(SitePace::Clock::now(), loop_wait),
                      std::chrono::milliseconds(1), loop_wait);
  }
  check_multi(curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr),
              "curl_multi_poll");
}

}  // namespace bookspider
