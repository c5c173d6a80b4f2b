#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "bookspider/biquge.h"
#include "bookspider/book_folder.h"
#include "bookspider/book_merge.h"
#include "bookspider/chapter_download.h"
#include "bookspider/chapter_record.h"
#include "bookspider/earlier_chapters.h"
#include "bookspider/files.h"
#include "bookspider/run_progress.h"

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

// Chapters of the list without a file among `present` (ascending numbers).
std::vector<FailedChapter> missing_chapters(const std::vector<ChapterLink>& chapters,
                                            const std::vector<int>& present) {
  std::vector<FailedChapter> missing;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const int number = static_cast<int>(i);
    if (!std::binary_search(present.begin(), present.end(), number)) {
      missing.push_back({chapters[i].chapter_url, number});
    }
  }
  return missing;
}

// Everything in the book folder but the new chapters and the new book goes:
// the earlier download is replaced as a whole.
void replace_earlier_download(const BookPaths& paths) {
  for (const auto& entry : std::filesystem::directory_iterator(paths.book_path)) {
    if (entry.path().filename() == paths.download_path.filename() ||
        entry.path().filename() == paths.book_file.filename()) {
      continue;
    }
    remove_tree(entry.path());
  }
  rename_replacing(paths.download_path, paths.cache_path);
}

}  // namespace

DownloadReport BiQuGe::start(const std::string& book_name, const std::string& book_url,
                             const ProgressObserver& observer) {
  return download(book_name, book_url, observer, false);
}

DownloadReport BiQuGe::update(const std::string& book_name, const std::string& book_url,
                              const ProgressObserver& observer) {
  return download(book_name, book_url, observer, true);
}

bool BiQuGe::can_update(const std::string& book_name) {
  return has_recorded_chapters(BookPaths::for_book(book_name));
}

DownloadReport BiQuGe::download(const std::string& book_name, const std::string& book_url,
                                const ProgressObserver& observer, bool take_known_first) {
  const ClearOnExit clear_failures(failed_url);
  const BookPaths paths = BookPaths::for_book(book_name);
  DownloadReport report;
  report.book_file = paths.book_file;
  RunProgress progress(observer);
  const int passes = 1 + limits.retry_passes;

  const auto status = std::filesystem::symlink_status(paths.book_path);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(paths.book_path)) {
    throw Error(path_text(paths.book_path) +
                " exists and is not a folder; move it away to download this book");
  }

  // The list comes first, and nothing is created or removed unless it lists
  // chapters: a site that fails now must not cost the reader an earlier download.
  std::vector<ChapterLink> chapters;
  try {
    DownloadProgress listing;
    listing.passes = passes;
    progress.tell(listing);
    const ScopedWaitCallback waiting(session, [&] {
      listing.site_wait_left = session.site_wait_left();
      return progress.tell_if_due(listing);
    });
    chapters = get_chapter_list(book_url);
  } catch (const std::exception& error) {
    report.stopped = progress.stopped();
    if (!report.stopped) report_error(std::cerr, error);
    return report;
  }
  if (chapters.empty()) {
    // An error page or a changed layout, most likely.
    std::cerr << "error: GET " << book_url << " (status " << session.last_status()
              << ") lists no chapters; nothing was downloaded" << std::endl;
    return report;
  }
  report.chapter_list_read = true;
  report.chapter_count = chapters.size();

  // A link in the book's place is replaced, never followed: the run writes
  // only inside the working directory.
  if (std::filesystem::is_symlink(status)) remove_tree(paths.book_path);
  const bool had_earlier = std::filesystem::is_directory(paths.book_path);
  set_aside_unfinished(paths);
  std::filesystem::create_directories(paths.download_path);

  // Which chapters of the list the work folder holds, for the record beside it.
  std::vector<bool> recorded(chapters.size());
  std::optional<ChapterJournal> journal(std::in_place, paths.download_path);
  const auto keep = [&](const FailedChapter& chapter) {
    recorded.at(static_cast<std::size_t>(chapter.file_name)) = true;
    journal->add(chapter.file_name, chapter.url);
  };
  EarlierChapters earlier(set_aside_folders(paths), paths.cache_path);
  bool earlier_all_taken = true;
  // Puts the chapters of `list` that an earlier run has into the work folder;
  // returns the others.
  const auto take_earlier = [&](const std::vector<FailedChapter>& list, bool copy) {
    std::vector<FailedChapter> others;
    for (const FailedChapter& chapter : list) {
      if (earlier.take(chapter.url, chapter.file_name, paths.download_path, copy)) {
        keep(chapter);
        ++report.from_earlier;
      } else {
        others.push_back(chapter);
      }
    }
    return others;
  };

  DownloadProgress now{DownloadPhase::pass, 1, passes, chapters.size()};
  try {
    std::vector<FailedChapter> to_fetch = numbered(chapters);
    if (take_known_first) to_fetch = take_earlier(to_fetch, true);
    now.reused = report.from_earlier;
    ChapterPermits permits(max_concurrent_chapters);
    ChapterDownloader downloader(limits, paths.download_path, permits, failed_url, keep);
    const auto count = [&] {
      now.written = report.from_earlier + downloader.written();
      now.failed = downloader.failed_in_pass();
      now.pace = downloader.pace().rate();
      now.site_wait_left = downloader.pace().wait_left(SitePace::Clock::now());
      report.refused = downloader.pace().refusals();
    };
    const auto tick = [&] {
      count();
      return progress.tell_if_due(now);
    };
    const auto run_pass = [&](const std::vector<FailedChapter>& list) {
      now.phase = DownloadPhase::pass;
      now.failed = 0;
      const bool ended = progress.tell(now) && downloader.run_pass(list, tick);
      count();
      return ended && progress.tell(now);
    };
    if (run_pass(to_fetch)) {
      std::cout << "把失败的重新跑一下" << std::endl;
      auto delay = limits.first_retry_delay;
      for (int retry = 0; retry < limits.retry_passes && !failed_url.empty(); ++retry) {
        ++now.pass;
        if (!progress.pause(delay, now) || !run_pass(std::exchange(failed_url, {}))) break;
        delay *= 2;
      }
    }
    if (!downloader.save_error().empty()) {
      report.write_failed = true;
      std::cerr << "error: chapter files could not be saved: " << downloader.save_error()
                << std::endl;
    }
  } catch (const std::exception& error) {
    report_error(std::cerr, error);
  }
  report.stopped = progress.stopped();

  // Chapters this run could not get come from an earlier run that has them.
  // A stopped run takes only what moves at once, so it still ends quickly.
  try {
    take_earlier(missing_chapters(chapters, chapter_numbers_in(paths.download_path)),
                 !report.stopped);
    journal.reset();  // closed before the whole record replaces it (Windows renames no open file)
    write_chapter_record(paths.download_path, chapters, recorded);
  } catch (const std::exception& error) {
    journal.reset();  // the folder it is in may yet be renamed
    earlier_all_taken = false;
    report.write_failed = true;
    report_error(std::cerr, error);
  }
  // Whatever set-aside runs held for this list now stands in the work folder.
  if (earlier_all_taken) {
    for (const auto& folder : set_aside_folders(paths)) remove_tree(folder);
  }

  const std::vector<int> present = chapter_numbers_in(paths.download_path);
  report.missing = missing_chapters(chapters, present);
  now.written = present.size();
  now.failed = report.missing.size();
  now.reused = report.from_earlier;

  if (!report.stopped && !present.empty()) {
    now.phase = DownloadPhase::merge;
    progress.tell(now);
    try {
      const auto merged = merge_chapters(paths.download_path, paths.book_file,
                                         [&] { return progress.tell_if_due(now); });
      if (merged) {
        replace_earlier_download(paths);
        report.book_written = true;
      }
    } catch (const std::exception& error) {
      report.write_failed = true;
      report_error(std::cerr, error);
    }
    report.stopped = progress.stopped();
  }

  if (!report.book_written) {
    if (had_earlier) {
      // A run with nothing whole to show keeps what the reader had; the
      // chapters it got wait beside it for an update to take them up.
      if (present.empty()) remove_tree(paths.download_path);
      std::cerr << "error: no book was written; the earlier download in "
                << path_text(paths.book_path) << " is kept as it was" << std::endl;
    } else if (!present.empty()) {
      rename_replacing(paths.download_path, paths.cache_path);
    } else {
      remove_tree(paths.book_path);
    }
    if (present.empty() && !report.stopped && !report.write_failed) {
      std::cerr << "error: not one chapter of " << book_url << " could be downloaded"
                << std::endl;
    }
  }
  if (report.from_earlier > 0) {
    std::cerr << report.from_earlier << " chapters were taken from the earlier download"
              << std::endl;
  }
  for (const FailedChapter& chapter : report.missing) {
    std::cerr << "missing chapter " << chapter.file_name << ": " << chapter.url << '\n';
  }
  std::cerr.flush();
  progress.tell(now);
  return report;
}

}  // namespace bookspider
