#include <algorithm>
#include <map>
#include <ostream>
#include <optional>
#include <utility>

#include "bookspider/run/biquge.h"
#include "bookspider/store/book_folder.h"
#include "bookspider/store/book_identity.h"
#include "bookspider/store/chapter_files.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/book_merge.h"
#include "bookspider/store/chinese_script.h"
#include "bookspider/store/book_rewrite.h"
#include "bookspider/run/chapter_download.h"
#include "bookspider/store/files.h"
#include "bookspider/run/run_progress.h"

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

// What this run knows of the book, with what the earlier download's record
// adds: the author where the run was not told one, and the reader's choice
// of characters. A record that cannot be read costs only those.
BookInfo book_info_for(const BookPaths& paths, BookInfo info, std::ostream& errors) {
  try {
    if (const std::optional<BookInfo> earlier = read_book_info(paths.book_path)) {
      if (info.author.empty()) info.author = earlier->author;
      info.script = earlier->script;
    }
  } catch (const std::exception& error) {
    errors << "warning: " << error.what() << std::endl;
  }
  return info;
}

// The book's name, channel and address beside it, so that it can be updated
// from the same site later. The book is whole without it: a failure is a warning.
void remember_book(const BookPaths& paths, const BookInfo& info, std::ostream& errors) {
  try {
    write_book_info(paths.book_path, info);
  } catch (const std::exception& error) {
    errors << "warning: " << error.what() << std::endl;
  }
}

}  // namespace

DownloadReport BiQuGe::start(const std::string& book_name, const std::string& book_url,
                             const ProgressObserver& observer, const std::string& author) {
  return download(paths_for_book(book_name, author, channel_name_, book_url, books_folder),
                  book_name, book_url, observer, author, false);
}

DownloadReport BiQuGe::update(const std::string& book_name, const std::string& book_url,
                              const ProgressObserver& observer, const std::string& author) {
  return download(paths_for_book(book_name, author, channel_name_, book_url, books_folder),
                  book_name, book_url, observer, author, true);
}

DownloadReport BiQuGe::update_in(const BookPaths& paths, const std::string& book_name,
                                 const std::string& book_url, const ProgressObserver& observer,
                                 const std::string& author) {
  return download(paths, book_name, book_url, observer, author, true);
}

bool BiQuGe::can_update(const std::string& book_name, const std::filesystem::path& books_folder) {
  return has_recorded_chapters(BookPaths::for_book(book_name, books_folder));
}

bool BiQuGe::can_update(const std::string& book_name, const std::string& book_url,
                        const std::string& author) const {
  try {
    return has_recorded_chapters(
        paths_for_book(book_name, author, channel_name_, book_url, books_folder));
  } catch (const Error&) {
    return false;  // no folder could hold it
  }
}

DownloadReport BiQuGe::download(const BookPaths& paths, const std::string& book_name,
                                const std::string& book_url, const ProgressObserver& observer,
                                const std::string& author, bool take_known_first) {
  const ClearOnExit clear_failures(failed_url);
  std::ostream& errors = this->errors;
  DownloadReport report;
  report.book_file = paths.book_file;
  if (const BookPaths named = BookPaths::for_book(book_name, books_folder);
      named.book_path != paths.book_path && holds_other_book(named.book_path, channel_name_, book_url)) {
    report.other_book_folder = named.book_path;
  }
  RunProgress progress(observer);
  const int passes = 1 + limits.retry_passes;

  std::error_code error;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(paths.book_path, error))) {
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
    if (!report.stopped) report_error(errors, error);
    return report;
  }
  if (chapters.empty()) {
    // An error page or a changed layout, most likely.
    errors << "error: GET " << book_url << " (status " << session.last_status()
              << ") lists no chapters; nothing was downloaded" << std::endl;
    return report;
  }
  report.chapter_list_read = true;
  report.chapter_count = chapters.size();
  if (!allow_fewer) {
    // A last guard for every cause of a short list: the reader's book stays
    // whole unless they say the site really has fewer chapters now.
    std::error_code error;
    if (std::filesystem::is_directory(paths.cache_path, error)) {
      report.held_chapters = chapter_numbers_in(paths.cache_path).size();
    }
    if (chapters.size() < report.held_chapters) {
      report.fewer_chapters = true;
      errors << "error: " << book_url << " lists " << chapters.size() << " chapters, fewer than the "
             << report.held_chapters << " the book in " << path_text(paths.book_path)
             << " holds; nothing was written. A site may list part of a book for a while: try "
                "again later, or allow the shorter list to replace the book"
             << std::endl;
      return report;
    }
  }

  DownloadProgress now{DownloadPhase::pass, 1, passes, chapters.size()};
  std::optional<BookFolder> folder;
  // The first book makes the books folder; one that cannot be made is said
  // when the book's folder then cannot be.
  std::error_code books_folder_error;
  std::filesystem::create_directories(books_folder, books_folder_error);
  try {
    folder.emplace(paths, chapters, *file_placing, *file_flushing, errors,
                   [&] { progress.tell_if_due(now); });
  } catch (const BookFolderBusy& error) {
    report.folder_busy = true;
    errors << "error: " << error.what() << std::endl;
    return report;
  } catch (const NotABookFolder& error) {
    report.folder_not_ours = true;
    errors << "error: " << error.what() << std::endl;
    return report;
  }

  progress.tell(now);
  const auto tell_taken = [&] {
    now.written = now.reused = folder->taken();
    return progress.tell_if_due(now);
  };
  std::map<int, std::string> given_up;  // by number: why the run gave the chapter up
  try {
    std::vector<FailedChapter> to_fetch = numbered(chapters);
    if (take_known_first) to_fetch = folder->take_earlier(to_fetch, true, tell_taken);
    now.reused = folder->taken();
    ChapterPermits permits(max_concurrent_chapters);
    ChapterSite site;
    if (pages) {
      site.headers = pages->channel().headers;
      site.roots = {pages->channel().root};
      site.roots.insert(site.roots.end(), pages->channel().mirrors.begin(),
                        pages->channel().mirrors.end());
      site.rate_cap = pages->channel().requests_per_second;
      site.reading = std::make_shared<const ChannelChapterReading>(pages, chapters, book_url);
      // The cookies the list's pages were given go with the chapters too.
      site.cookies = session.cookies();
    }
    ChapterDownloader downloader(limits, folder->work(), permits, failed_url,
                                 [&](const FailedChapter& chapter) { folder->keep(chapter); },
                                 std::move(site));
    const auto count = [&] {
      now.written = folder->taken() + downloader.written();
      now.failed = downloader.failed_in_pass();
      now.pace = downloader.pace().rate();
      now.site_wait_left = downloader.pace().wait_left(SitePace::Clock::now());
      report.refused = downloader.pace().refusals();
      report.without_text = downloader.without_text();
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
    if (!progress.stopped() && run_pass(to_fetch)) {
      out.get() << "把失败的重新跑一下" << std::endl;
      auto delay = limits.first_retry_delay;
      for (int retry = 0; retry < limits.retry_passes && !failed_url.empty(); ++retry) {
        ++now.pass;
        if (!progress.pause(delay, now) || !run_pass(std::exchange(failed_url, {}))) break;
        delay *= 2;
      }
    }
    given_up = downloader.given_up();
    if (!downloader.channel_error().empty()) {
      errors << "error: chapter pages could not be read with the channel: "
             << downloader.channel_error() << std::endl;
    }
    if (!downloader.save_error().empty()) {
      report.write_failed = true;
      errors << "error: chapter files could not be saved: " << downloader.save_error()
                << std::endl;
    }
  } catch (const std::exception& error) {
    report_error(errors, error);
  }
  report.stopped = progress.stopped();

  // Chapters this run could not get come from an earlier run that has them.
  // A stopped run takes only what moves at once, so it still ends quickly.
  folder->take_earlier(missing_chapters(chapters, folder->present()),
                       !report.stopped, report.stopped ? BookFolder::KeepGoing() : tell_taken);
  report.from_earlier = folder->taken();
  bool recorded = false;
  try {
    folder->write_record();
    recorded = true;
  } catch (const std::exception& error) {
    // A download without its record could not be updated: the earlier one stays.
    report.write_failed = true;
    report_error(errors, error);
  }

  const std::vector<int> present = folder->present();
  report.missing = missing_chapters(chapters, present);
  for (FailedChapter& chapter : report.missing) {
    if (const auto found = given_up.find(chapter.file_name); found != given_up.end()) {
      chapter.reason = found->second;
    }
  }
  now.written = present.size();
  now.failed = report.missing.size();
  now.reused = report.from_earlier;

  bool commit_failed = false;
  if (!report.stopped && recorded && !present.empty()) {
    now.phase = DownloadPhase::merge;
    progress.tell(now);
    const auto keep_going = [&] { return progress.tell_if_due(now); };
    try {
      const BookInfo info = book_info_for(paths, {book_name, author, channel_name_, book_url, {}},
                                          errors);
      const TextConversion convert = chinese_script_conversion(info.script, script_tables);
      std::optional<BookCover> cover;
      if (writes_epub(formats)) {
        // Fetched once: an update takes the cover its earlier EPUB holds.
        cover = cover_of(paths.epub_file);
        if (!cover && pages) cover = fetch_cover();
      }
      if (write_book_files(folder->work(), folder->new_book(), folder->new_epub(), formats, info,
                           cover, keep_going, convert)) {
        folder->commit(keep_going);
        report.book_written = true;
        if (!writes_txt(formats)) report.book_file = paths.epub_file;
        if (writes_epub(formats)) report.epub_file = paths.epub_file;
        remember_book(paths, info, errors);
      }
    } catch (const CommitFailed& error) {
      // It says itself what became of the earlier download.
      report.write_failed = commit_failed = true;
      report_error(errors, error);
    } catch (const std::exception& error) {
      report.write_failed = true;
      report_error(errors, error);
    }
    // A stop while old files are removed comes after the book is written.
    if (!report.book_written) report.stopped = progress.stopped();
  }

  if (!report.book_written) {
    folder->abandon();
    if (folder->had_earlier() && !commit_failed) {
      errors << "error: no book was written; the earlier download in "
                << path_text(paths.book_path) << " is kept as it was" << std::endl;
    }
    if (present.empty() && !report.stopped && !report.write_failed) {
      errors << "error: not one chapter of " << book_url << " could be downloaded"
                << std::endl;
    }
  }
  if (report.without_text > 0) {
    errors << "warning: " << report.without_text
           << " chapters have a title and no text (其中 " << report.without_text
           << " 章没有正文)" << std::endl;
  }
  if (report.from_earlier > 0) {
    errors << report.from_earlier << " chapters were taken from the earlier download"
              << std::endl;
  }
  for (const FailedChapter& chapter : report.missing) {
    errors << "missing chapter " << chapter.file_name << ": " << chapter.url;
    if (!chapter.reason.empty()) errors << " (" << chapter.reason << ')';
    errors << '\n';
  }
  errors.flush();
  progress.tell(now);
  return report;
}

}  // namespace bookspider
