#pragma once

#include <condition_variable>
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
};

struct WrittenChapter {
  std::string url;
  int number;
  bool written;  // false when the page had no title, bad UTF-8, or the write failed
};

// Worker threads that parse received chapter pages and write their cache
// files, so neither parsing nor disk waits hold up the transfer loop. Only
// page text and file names cross threads; the caller keeps all other state.
class ChapterWriter {
 public:
  // `wake` is called from a worker after each finished chapter.
  ChapterWriter(std::filesystem::path cache_path, std::function<void()> wake);
  ~ChapterWriter();  // finishes the queued chapters, then joins the workers
  ChapterWriter(const ChapterWriter&) = delete;
  ChapterWriter& operator=(const ChapterWriter&) = delete;

  void submit(ReceivedChapter chapter);
  std::vector<WrittenChapter> take_finished();

 private:
  void work(std::stop_token stop);
  WrittenChapter write(const ReceivedChapter& chapter) const;

  const std::filesystem::path cache_path_;
  const std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable_any queued_;
  std::deque<ReceivedChapter> queue_;
  std::vector<WrittenChapter> finished_;
  std::vector<std::jthread> workers_;  // last: stopped and joined before the queues go
};

}  // namespace bookspider
