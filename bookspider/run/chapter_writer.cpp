#include "bookspider/run/chapter_writer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "bookspider/pages/chapter_file.h"
#include "bookspider/pages/chapter_page_parser.h"
#include "bookspider/store/files.h"
#include "bookspider/run/free_memory.h"
#include "bookspider/pages/text.h"

namespace bookspider {
namespace {

// A worker looks at the stop flag at least this often, even should a
// notification be lost (seen with some thread libraries), so joining is bounded.
constexpr std::chrono::milliseconds recheck_interval{100};

// A chapter that held this much of the budget (a page of some 1.6 MB or more)
// leaves enough freed memory behind to be worth handing back at once.
constexpr std::size_t large_charge = std::size_t{8} << 20;

}  // namespace

ChapterWriter::ChapterWriter(std::filesystem::path cache_path, std::function<void()> wake)
    : cache_path_(std::move(cache_path)), wake_(std::move(wake)) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ChapterWriter::~ChapterWriter() { finish(); }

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

std::vector<ReceivedChapter> ChapterWriter::finish() {
  std::vector<ReceivedChapter> dropped;
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
    dropped.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  return dropped;
}

void ChapterWriter::work() {
  for (;;) {
    ReceivedChapter chapter;
    {
      std::unique_lock lock(mutex_);
      while (!finishing_ && queue_.empty()) queued_.wait_for(lock, recheck_interval);
      if (finishing_) return;
      chapter = std::move(queue_.front());
      queue_.pop_front();
    }
    WrittenChapter outcome = write(chapter);
    chapter.body = {};  // the page leaves memory before its budget is handed back
    if (chapter.charge >= large_charge) return_freed_memory();
    {
      const std::lock_guard lock(mutex_);
      finished_.push_back(std::move(outcome));
    }
    wake_();
  }
}

WrittenChapter ChapterWriter::write(const ReceivedChapter& chapter) const {
  std::string text;
  try {
    // The body's bytes were checked as UTF-8 as they arrived.
    text = to_host_line_endings(chapter_page_text(chapter.body, chapter.url));
  } catch (const std::exception& error) {
    // A page that cannot be read is data for the next pass, not an error.
    return {chapter.url, chapter.number, WrittenChapter::Outcome::unreadable, error.what(),
            chapter.charge};
  }
  try {
    write_file_replacing(cache_path_ / chapter_file_name(chapter.number), text);
  } catch (const std::exception& error) {
    return {chapter.url, chapter.number, WrittenChapter::Outcome::not_saved, error.what(),
            chapter.charge};
  }
  return {chapter.url, chapter.number, WrittenChapter::Outcome::written, {}, chapter.charge};
}

}  // namespace bookspider
