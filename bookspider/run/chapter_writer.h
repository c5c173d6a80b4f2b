#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bookspider {

// A chapter page that arrived with status 200, to be turned into its cache file.
struct ReceivedChapter {
  std::string url;
  int number;
  std::string body;
  std::size_t charge = 0;  // budget bytes the caller holds for it, handed back with the outcome
};

struct WrittenChapter {
  enum class Outcome { written, unreadable, not_saved };
  std::string url;
  int number;
  Outcome outcome;
  std::string error;  // why, when not written
  std::size_t charge = 0;
};

// Worker threads that parse received chapter pages and write their cache
// files, so neither parsing nor disk waits hold up the transfer loop. Only
// page text and file names cross threads; the caller keeps all other state.
class ChapterWriter {
 public:
  // `wake` is called from a worker after each finished chapter.
  ChapterWriter(std::filesystem::path cache_path, std::function<void()> wake);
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
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<ReceivedChapter> queue_;
  std::vector<WrittenChapter> finished_;
  bool finishing_ = false;
  std::vector<std::thread> workers_;  // last: joined before the queues go
};

}  // namespace bookspider
