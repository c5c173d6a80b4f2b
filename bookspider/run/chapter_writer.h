#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bookspider/run/chapter_reading.h"

namespace bookspider {

// A chapter page that arrived with status 200, to be turned into its cache file.
struct ReceivedChapter {
  std::string url;
  int number;
  std::string body;
  std::size_t charge = 0;  // budget bytes the caller holds for it, handed back with the outcome
  // For a channel file's site: the page read (a later page of a split
  // chapter, or the chapter's own address), its Content-Type, and the
  // chapter's earlier pages.
  std::string page_url;
  std::string content_type;
  std::shared_ptr<ChapterSoFar> so_far;
};

struct WrittenChapter {
  enum class Outcome { written, unreadable, not_saved, more_pages, refused, channel_gave_up };
  std::string url;
  int number = 0;
  Outcome outcome = Outcome::unreadable;
  std::string error;  // why, when not written
  std::size_t charge = 0;
  bool without_text = false;  // written: the page had a title and no text
  bool refusal_phrase = false;  // refused: the page holds one of the channel's refusal phrases
  std::string next_page;      // more_pages: the chapter's page to fetch next
  std::shared_ptr<ChapterSoFar> so_far;  // more_pages: what was read of it
};

// Worker threads that parse received chapter pages and write their cache
// files, so neither parsing nor disk waits hold up the transfer loop. Only
// page text and file names cross threads; the caller keeps all other state.
class ChapterWriter {
 public:
  // `wake` is called from a worker after each finished chapter. Pages are
  // read by `reading` where given, else as the built-in site's.
  ChapterWriter(std::filesystem::path cache_path, std::function<void()> wake,
                std::shared_ptr<const ChannelChapterReading> reading = {});
  ~ChapterWriter();  // finish()
  ChapterWriter(const ChapterWriter&) = delete;
  ChapterWriter& operator=(const ChapterWriter&) = delete;

  std::size_t threads() const { return workers_.size(); }
  void submit(ReceivedChapter chapter);
  std::vector<WrittenChapter> take_finished();
  // Drops the chapters not yet begun, lets those in hand end, and joins the
  // workers; what ended stays for take_finished. Returns the dropped ones.
  std::vector<ReceivedChapter> finish();

 private:
  void work();
  WrittenChapter write(const ReceivedChapter& chapter) const;

  const std::filesystem::path cache_path_;
  const std::function<void()> wake_;
  const std::shared_ptr<const ChannelChapterReading> reading_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<ReceivedChapter> queue_;
  std::vector<WrittenChapter> finished_;
  bool finishing_ = false;
  std::vector<std::thread> workers_;  // last: joined before the queues go
};

}  // namespace bookspider
