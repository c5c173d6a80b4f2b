/*
 * A pool of worker threads turns received pages into cache files. submit queues a page, a worker
 * writes it without holding the lock, and the outcome waits in finished_ until take_finished
 * empties it. One mutex guards both lists. wake_ runs on the worker threads, so it must bear calls
 * from several at once.
 */
#include "bookspider/chapter_writer.h"

#include <algorithm>
#include <utility>

#include "bookspider/chapter_file.h"
#include "bookspider/files.h"
#include "bookspider/text.h"

namespace bookspider {

ChapterWriter::ChapterWriter(std::filesystem::path cache_path, std::function<void()> wake)
    : cache_path_(std::move(cache_path)), wake_(std::move(wake)) {
  // hardware_concurrency may give 0 when the count is unknown; the clamp makes that 1, while 16
  // becomes 4.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned i = 0; i < threads; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

ChapterWriter::~ChapterWriter() {
  for (auto& worker : workers_) worker.request_stop();
  queued_.notify_all();
  workers_.clear();  // joins
}

void ChapterWriter::submit(ReceivedChapter chapter) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(chapter));
  }
  queued_.notify_one();
}

std::vector<WrittenChapter> ChapterWriter::take_finished() {
  const std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

void ChapterWriter::work(std::stop_token stop) {
  for (;;) {
    ReceivedChapter chapter;
    {
      std::unique_lock lock(mutex_);
      // After a stop request this still returns true while pages are queued, so the workers drain
      // the queue before they end.
      if (!queued_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      chapter = std::move(queue_.front());
      queue_.pop_front();
    }
    WrittenChapter outcome = write(chapter);
    chapter.body = {};  // the page leaves memory before its permit is given back
    {
      const std::lock_guard lock(mutex_);
      finished_.push_back(std::move(outcome));
    }
    // Comes after the push, so a thread woken by it finds the outcome.
    wake_();
  }
}

WrittenChapter ChapterWriter::write(const ReceivedChapter& chapter) const {
  try {
    const std::string text = to_host_line_endings(chapter_file_text(chapter.body, chapter.url));
    write_file_replacing(cache_path_ / chapter_file_name(chapter.number), text);
    return {chapter.url, chapter.number, true};
  } catch (const std::exception&) {
    // A chapter that cannot be read or written is data for the next pass, not an error.
    return {chapter.url, chapter.number, false};
  }
}

}  // namespace bookspider
