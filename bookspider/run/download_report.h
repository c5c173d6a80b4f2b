#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// What one download run achieved, so the caller can tell the reader the truth.
struct DownloadReport {
  // False when the list could not be fetched or listed no chapter: then
  // nothing was created or removed.
  bool chapter_list_read = false;
  std::size_t chapter_count = 0;
  std::vector<FailedChapter> missing;  // chapters absent from the book folder, by number
  // The book file: the text file, or the EPUB when the run wrote only that.
  std::filesystem::path book_file;
  // The EPUB, when the run wrote one (beside the text file or alone).
  std::filesystem::path epub_file;
  // True when this run's book file was written. When it was not (no chapter
  // arrived, the disk refused, or the run was stopped) an earlier download of
  // the book stays as it was.
  bool book_written = false;
  bool stopped = false;         // the observer asked the run to stop
  bool write_failed = false;    // a chapter file or the book could not be written
  // Chapters of the book taken from an earlier download of it (the same
  // address) instead of fetched: by an update, or where this run could not get them.
  std::size_t from_earlier = 0;
  // Another run had the book's folder; nothing was written.
  bool folder_busy = false;
  // A folder of the book's name holds files no download wrote (the reader's
  // own folder of that name); nothing was written there.
  bool folder_not_ours = false;
  // The folder of the book's name when it holds another book (its record
  // names another channel or address): this one was kept in a folder of its
  // own, book_file's. Empty when the book is in the folder of its name.
  std::filesystem::path other_book_folder;
  // The list has fewer chapters (chapter_count) than the book the reader has
  // (held_chapters), and the run was not allowed to replace it: nothing was
  // written.
  bool fewer_chapters = false;
  std::size_t held_chapters = 0;
  std::size_t refused = 0;      // requests the site refused (429, 503), each asking to slow down
  // Chapters this run wrote with a title and no text (the built-in site
  // writes such a page as it is; a channel file's site counts it a refusal).
  std::size_t without_text = 0;

  // Chapters of the list the book's folder holds after the run: none where
  // the run never had the folder.
  std::size_t written_count() const {
    return folder_busy || folder_not_ours || fewer_chapters ? 0 : chapter_count - missing.size();
  }
  bool complete() const { return book_written && missing.empty(); }
};

}  // namespace bookspider
