#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <utility>
#include <vector>

#include "bookspider/run/chapter_reading.h"
#include "bookspider/run/chapter_writer.h"
#include "bookspider/net/cookie_store.h"
#include "bookspider/net/curl_handles.h"
#include "bookspider/net/limits.h"
#include "bookspider/net/memory_budget.h"
#include "bookspider/records.h"
#include "bookspider/net/site_pace.h"

namespace bookspider {

using ChapterPermits = std::counting_semaphore<max_concurrent_chapters>;

// The least memory budget for chapters of up to `max_chapter_bytes`: room for
// one chapter to start beside the reading of the largest page. Below it a
// chapter waiting to start again could wait for room that never comes.
std::size_t least_memory_budget(std::size_t max_chapter_bytes);

// Throws Error, naming the limit to change, when limits.memory_budget is
// below least_memory_budget(limits.max_chapter_bytes).
void check_memory_limits(const Limits& limits);

// Downloads chapter pages into numbered cache files, many at once, on the
// calling thread through curl's multi interface. Each chapter is its own
// client session: a fresh connection, closed afterwards, and no cookies but
// those of its site's store, when the run has one.
//
// Memory: chapter bodies and their parsing take room from a budget. A chapter
// starts only when there is room; a transfer that needs more than there is
// pauses until an older chapter is written. Should every chapter in hand wait
// for room, the youngest one gives its room back and starts again later,
// keeping its permit and its place.
// What a download knows of the site beyond the built-in one's ways.
struct ChapterSite {
  // The site's own request headers, sent only to its own addresses: those
  // at one of `roots` (scheme, host and port alike; none: every address).
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> roots;
  double rate_cap = 0;  // requests per second; 0: none
  // How its pages are read; null: as the built-in site's, checked as UTF-8 as they arrive.
  std::shared_ptr<const ChannelChapterReading> reading;
  // The run's cookies, those its list pages were given among them; null: none.
  std::shared_ptr<CookieStore> cookies;
};

class ChapterDownloader {
 public:
  // Called at least every progress_interval while a pass runs; false stops the run.
  using Tick = std::function<bool()>;
  // Called on the loop thread for each chapter whose cache file is whole.
  using Written = std::function<void(const FailedChapter&)>;

  // `limits` must pass check_memory_limits, or this throws.
  // `permits` bounds the chapters in hand across every pass of a run; a chapter
  // holds its permit from before its request until its file is written.
  // Chapters that do not end in a cache file are appended to `failed`.
  //
  // A chapter the site refuses (429, 503) is neither written nor failed: it
  // waits in the pass for the site's pace (SitePace), and fails only when
  // the site has refused everything for limits.refusal_patience. A channel's
  // chapter whose pages come as refusal pages max_page_refusals times in a
  // pass is given up for the run (given_up()). Such a page whose answer set
  // a new cookie is asked for once more at once, with the cookie: a site may
  // send a visitor without it a page that gives it and asks to come again.
  ChapterDownloader(const Limits& limits, std::filesystem::path cache_path,
                    ChapterPermits& permits, std::vector<FailedChapter>& failed,
                    Written on_written = {}, ChapterSite site = {});
  ~ChapterDownloader();
  ChapterDownloader(const ChapterDownloader&) = delete;
  ChapterDownloader& operator=(const ChapterDownloader&) = delete;

  // One pass: returns true when every chapter in `chapters` has ended,
  // written or failed; false when `tick` stopped it. After a stop, transfers
  // in flight are ended, pages not yet written are dropped, and files already
  // written stay whole; the downloader runs no further pass.
  bool run_pass(const std::vector<FailedChapter>& chapters, const Tick& tick = {});

  std::size_t written() const { return written_; }            // this run's chapters written
  std::size_t failed_in_pass() const { return failed_in_pass_; }
  // This run's chapters written with a title and no text.
  std::size_t without_text() const { return without_text_; }
  const SitePace& pace() const { return pace_; }
  // The first reason a chapter file could not be saved, if one could not.
  const std::string& save_error() const { return save_error_; }
  // Chapters given up for good, by number, with why ("页面含有拒绝语"): a
  // page the site answers with its refusal phrase again and again most
  // likely holds the phrase in its story. Later passes do not ask again.
  const std::map<int, std::string>& given_up() const { return given_up_; }
  // The first expression or pattern of the channel that went past its
  // bounds on a chapter page, if one did: each such chapter failed.
  const std::string& channel_error() const { return channel_error_; }

 private:
  struct Transfer;
  struct Queued {  // a chapter holding a permit that has no transfer going
    FailedChapter chapter;
    std::uint64_t order;
    int restarts;
    // A chapter over several pages: the page to fetch (empty: the chapter's
    // address) and what its pages before held.
    std::string page_url;
    std::shared_ptr<ChapterSoFar> so_far;
    int page_refusals = 0;  // its pages the site answered with a page that is no chapter's
    bool asked_with_cookie = false;  // asked once more for a cookie a refusal page set
  };
  struct Received {  // a whole page waiting for room to be parsed
    Queued chapter;
    std::string body;
    std::size_t charge;
    std::string content_type;
    SitePace::Clock::time_point sent;
    bool new_cookie;  // its answer set a cookie no answer of the run had set
  };
  // Chapters handed to the writer, by number: what goes back into the pass
  // should the page need another look.
  struct Writing {
    Queued chapter;
    SitePace::Clock::time_point sent;
    bool new_cookie = false;
  };

  void admit(const std::vector<FailedChapter>& chapters, std::size_t& next);
  bool may_start();
  void start(Queued chapter);
  void refused(Queued chapter, SitePace::Clock::time_point sent, SitePace::Clock::time_point now,
               std::optional<std::chrono::seconds> retry_after);
  void requeue(Queued chapter);
  void give_up_refused(const std::vector<FailedChapter>& chapters, std::size_t& next);
  void collect_transfers();
  void feed_writer();
  void collect_writes();
  void resume_paused();
  void find_largest_reading();
  void give_room_back_if_stuck();
  Queued youngest_holder();  // takes it out of the transfers or pages, its room given back
  void give_room_back(Queued chapter);
  void fail(const FailedChapter& chapter);
  void give_up(const FailedChapter& chapter, std::string reason);
  void end(bool written);
  void stop();
  void wait_for_activity(bool chapters_wait);

  const Limits limits_;
  const ChapterSite site_;
  ChapterPermits& permits_;
  std::vector<FailedChapter>& failed_;
  const Written on_written_;
  SitePace pace_;
  // The latest answer that was not a refusal, or the start of the pass.
  SitePace::Clock::time_point last_answer_{};
  bool site_refuses_all_ = false;  // for refusal_patience: the pass gives up
  MemoryBudget budget_;
  const CurlHeaderList headers_;
  const CurlHeaderList plain_headers_;  // for addresses not the site's own
  std::vector<std::string> site_origins_;
  CookiesSeen cookies_seen_;
  const CurlMulti multi_;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // by order of start
  // By order: chapters that gave their room back or were refused; they go
  // before any new chapter.
  std::deque<Queued> restarts_;
  std::deque<Received> received_;  // by order of start
  std::uint64_t next_order_ = 0;
  std::size_t in_hand_ = 0;  // chapters holding a permit
  std::size_t writing_ = 0;  // chapters handed to the writer, not yet back
  std::size_t written_ = 0;
  std::size_t failed_in_pass_ = 0;
  std::size_t without_text_ = 0;
  bool stopped_ = false;
  std::map<int, Writing> in_writer_;
  bool some_paused_ = false;  // a transfer waits for room
  // Room kept free for parsing: what the latest page cost, at first what
  // one filling its starting room would.
  std::size_t parse_reserve_;
  // The reading of the largest page held, received or growing (BodyBuffer::largest_reading).
  std::size_t largest_reading_ = 0;
  std::string save_error_;
  std::map<int, std::string> given_up_;
  std::string channel_error_;
  ChapterWriter writer_;  // after multi_: its workers wake the multi until joined
};

}  // namespace bookspider
