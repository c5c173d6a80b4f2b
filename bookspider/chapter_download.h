#pragma once

#include <filesystem>
#include <memory>
#include <semaphore>
#include <string>
#include <unordered_map>
#include <vector>

#include "bookspider/chapter_writer.h"
#include "bookspider/curl_handles.h"
#include "bookspider/limits.h"
#include "bookspider/records.h"
#include "bookspider/site.h"

namespace bookspider {

using ChapterPermits = std::counting_semaphore<max_concurrent_chapters>;

// Downloads chapter pages into numbered cache files, many at once, on the
// calling thread through curl's multi interface. Each chapter is its own
// client session: a fresh connection, closed afterwards, and no cookies.
class ChapterDownloader {
 public:
  // `permits` bounds the chapters in hand across every pass of a run; a chapter
  // holds its permit from before its request until its file is written.
  // Chapters that do not end in a cache file are appended to `failed`.
  ChapterDownloader(const Limits& limits, std::filesystem::path cache_path,
                    ChapterPermits& permits, std::vector<FailedChapter>& failed);
  ~ChapterDownloader();
  ChapterDownloader(const ChapterDownloader&) = delete;
  ChapterDownloader& operator=(const ChapterDownloader&) = delete;

  // One pass: returns when every chapter in `chapters` has ended, written or failed.
  void run_pass(const std::vector<FailedChapter>& chapters);

 private:
  struct Transfer;

  void download(const FailedChapter& chapter);
  void collect_transfers();
  void collect_writes();
  void fail(const std::string& url, int number);
  void wait_for_activity();

  const Limits limits_;
  ChapterPermits& permits_;
  std::vector<FailedChapter>& failed_;
  const CurlHeaderList headers_;
  const CurlMulti multi_;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
  std::size_t in_hand_ = 0;  // chapters holding a permit: transferring or being written
  ChapterWriter writer_;     // after multi_: its workers wake the multi until joined
};

}  // namespace bookspider
