#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>

#include "bookspider/biquge.h"
#include "bookspider/book_folder.h"
#include "bookspider/book_merge.h"
#include "bookspider/chapter_download.h"
#include "bookspider/files.h"

namespace bookspider {
namespace {

// Clears the scraper's failure list however the run ends.
class ClearOnExit {
 public:
  explicit ClearOnExit(std::vector<FailedChapter>& list) : list_(list) { list_.clear(); }
  ~ClearOnExit() { list_.clear(); }
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;

 private:
  std::vector<FailedChapter>& list_;
};

std::vector<FailedChapter> numbered(const std::vector<ChapterLink>& chapters) {
  std::vector<FailedChapter> numbered;
  numbered.reserve(chapters.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    numbered.push_back({chapters[i].chapter_url, static_cast<int>(i)});
  }
  return numbered;
}

// Chapters of the list that the merge did not find, by number.
std::vector<FailedChapter> missing_chapters(const std::vector<ChapterLink>& chapters,
                                            const std::vector<int>& merged) {
  std::vector<FailedChapter> missing;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const int number = static_cast<int>(i);
    if (!std::binary_search(merged.begin(), merged.end(), number)) {
      missing.push_back({chapters[i].chapter_url, number});
    }
  }
  return missing;
}

}  // namespace

DownloadReport BiQuGe::start(const std::string& book_name, const std::string& book_url,
                             const ProgressObserver& observer) {
  const ClearOnExit clear_failures(failed_url);
  const BookPaths paths = BookPaths::for_book(book_name);
  DownloadReport report;
  report.book_file = paths.book_file;

  const auto status = std::filesystem::symlink_status(paths.book_path);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(paths.book_path)) {
    throw Error(path_text(paths.book_path) +
                " exists and is not a folder; move it away to download this book");
  }

  // The list comes first: a site that fails now must not cost the reader an earlier download.
  std::vector<ChapterLink> chapters;
  try {
    chapters = get_chapter_list(book_url);
  } catch (const std::exception& error) {
    report_error(std::cerr, error);
    return report;
  }
  // An error page without links reads as an empty list; it must not replace a book already here.
  if (chapters.empty() && std::filesystem::is_directory(paths.book_path)) {
    std::cerr << "error: " << book_url << " lists no chapters; the earlier download in "
              << path_text(paths.book_path) << " is kept" << std::endl;
    return report;
  }
  report.chapter_list_read = true;
  report.chapter_count = chapters.size();

  std::filesystem::remove_all(paths.book_path);
  std::filesystem::create_directories(paths.cache_path);

  try {
    ChapterPermits permits(max_concurrent_chapters);
    ChapterDownloader downloader(limits, paths.cache_path, permits, failed_url);
    downloader.run_pass(numbered(chapters));
    std::cout << "把失败的重新跑一下" << std::endl;
    auto delay = limits.first_retry_delay;
    for (int pass = 0; pass < limits.retry_passes && !failed_url.empty(); ++pass, delay *= 2) {
      std::this_thread::sleep_for(delay);
      downloader.run_pass(std::exchange(failed_url, {}));
    }
  } catch (const std::exception& error) {
    report_error(std::cerr, error);
  }

  report.missing = missing_chapters(chapters, merge_chapters(paths.cache_path, paths.book_file));
  for (const FailedChapter& chapter : report.missing) {
    std::cerr << "missing chapter " << chapter.file_name << ": " << chapter.url << '\n';
  }
  return report;
}

}  // namespace bookspider
