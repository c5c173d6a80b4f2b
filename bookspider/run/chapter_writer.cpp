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

ChapterWriter::ChapterWriter(std::filesystem::path cache_path, std::function<void()> wake,
                             std::shared_ptr<const ChannelChapterReading> reading)
    : cache_path_(std::move(cache_path)), wake_(std::move(wake)), reading_(std::move(reading)) {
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
  using Outcome = WrittenChapter::Outcome;
  const auto ended = [&](Outcome outcome, std::string error = {}) {
    WrittenChapter written;
    written.url = chapter.url;
    written.number = chapter.number;
    written.outcome = outcome;
    written.error = std::move(error);
    written.charge = chapter.charge;
    return written;
  };
  std::string text;
  bool has_paragraphs = true;
  if (reading_) {
    const std::string& page_url = chapter.page_url.empty() ? chapter.url : chapter.page_url;
    const std::shared_ptr<ChapterSoFar> so_far =
        chapter.so_far ? chapter.so_far : std::make_shared<ChapterSoFar>();
    ChapterPageOutcome read = reading_->read(chapter.body, chapter.content_type, page_url, *so_far);
    switch (read.kind) {
      case ChapterPageOutcome::Kind::whole:
        text = to_host_line_endings(std::move(read.text));
        break;
      case ChapterPageOutcome::Kind::more_pages:
      {
        WrittenChapter more = ended(Outcome::more_pages);
        more.next_page = std::move(read.next_page);
        more.so_far = so_far;
        return more;
      }
      case ChapterPageOutcome::Kind::refused:
      {
        WrittenChapter refused = ended(Outcome::refused, std::move(read.error));
        refused.refusal_phrase = read.refusal_phrase;
        return refused;
      }
      case ChapterPageOutcome::Kind::unreadable:
        return ended(Outcome::unreadable, std::move(read.error));
      case ChapterPageOutcome::Kind::channel_gave_up:
        return ended(Outcome::channel_gave_up, std::move(read.error));
    }
  } else {
    try {
      // The body's bytes were checked as UTF-8 as they arrived.
      text = to_host_line_endings(chapter_page_text(chapter.body, chapter.url, &has_paragraphs));
    } catch (const std::exception& error) {
      // A page that cannot be read is data for the next pass, not an error.
      return ended(Outcome::unreadable, error.what());
    }
  }
  try {
    write_file_replacing(cache_path_ / chapter_file_name(chapter.number), text);
  } catch (const std::exception& error) {
    return ended(Outcome::not_saved, error.what());
  }
  WrittenChapter written = ended(Outcome::written);
  written.without_text = !has_paragraphs;
  return written;
}

}  // namespace bookspider
