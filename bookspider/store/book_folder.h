#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bookspider/store/book_paths.h"
#include "bookspider/store/chapter_record.h"
#include "bookspider/store/earlier_chapters.h"
#include "bookspider/store/file_flushing.h"
#include "bookspider/error.h"
#include "bookspider/store/folder_lock.h"
#include "bookspider/records.h"

namespace bookspider {

// Another run (another window, a scheduled update) has the book's folder.
class BookFolderBusy : public Error {
 public:
  using Error::Error;
};

// A folder of the book's name holds things no run wrote: it is the reader's
// own (their 下载 or 文档), and no run writes in it.
class NotABookFolder : public Error {
 public:
  using Error::Error;
};

// The new book could not be put in place; what the reader had is whole.
class CommitFailed : public Error {
 public:
  using Error::Error;
};

// The book's folder for the length of one run: the one owner of everything
// the run changes there. Opening it takes the lock, finishes what a killed
// run left half done, and sets aside an unfinished run; the run fills the
// work folder, from the site and from earlier downloads; then commit() puts
// the new book and exactly this run's chapters in place of the earlier
// download, or abandon() leaves all the reader had as it was. Each step on
// disk is a rename, so the folder holds one whole download at every moment.
class BookFolder {
 public:
  using KeepGoing = std::function<bool()>;

  // Throws NotABookFolder or BookFolderBusy before it writes anything, and
  // Error when the folder cannot be made or read. Warnings go to `errors`.
  // `tell`, when given, is called now and then while the folder is read.
  // `flushing` gets what commit() puts in place onto the disk first.
  BookFolder(const BookPaths& paths, const std::vector<ChapterLink>& chapters,
             const ChapterFilePlacing& placing, const FileFlushing& flushing,
             std::ostream& errors, const std::function<void()>& tell = {});
  ~BookFolder();  // abandons, unless the run committed or abandoned
  BookFolder(const BookFolder&) = delete;
  BookFolder& operator=(const BookFolder&) = delete;

  // Where the run puts its chapter files.
  const std::filesystem::path& work() const { return paths_.download_path; }
  // Where the run merges its book before commit() puts it in place.
  const std::filesystem::path& new_book() const { return paths_.new_book_file; }
  // Where the run writes its EPUB, when it writes one, before commit().
  const std::filesystem::path& new_epub() const { return paths_.new_epub_file; }
  // Whether the folder was there before this run.
  bool had_earlier() const { return had_earlier_; }

  // Chapter `chapter.file_name` of the list is whole in the work folder.
  void keep(const FailedChapter& chapter);

  // Puts the chapters of `list` that earlier downloads hold into the work
  // folder and returns the others, in order. A chapter that cannot be taken
  // is among the others, and its earlier file is kept. `copy` false takes
  // only what moves at once. `keep_going` is asked between chapters; when it
  // says no, the chapters not yet tried are returned as they are.
  std::vector<FailedChapter> take_earlier(const std::vector<FailedChapter>& list, bool copy,
                                          const KeepGoing& keep_going = {});
  std::size_t taken() const { return taken_; }
  // The chapter numbers in the work folder, ascending: kept or taken.
  std::vector<int> present() const;

  // Ends the journal and writes the whole record of the work folder.
  void write_record();

  // Puts the work folder, and new_book() and new_epub() where written, in
  // place of the earlier download, each flushed to the disk before it takes
  // its place, and the folder after.
  // Throws CommitFailed, with the earlier download whole and in place;
  // then the run's chapters wait in the work folder for a later run. Old
  // files are removed after, asking `keep_going`; what is left then is
  // removed by the next run, and said on `errors`.
  void commit(const KeepGoing& keep_going = {});

  // Ends the run without a book: the earlier download stays as it was, and
  // the chapters this run got wait for a later one.
  void abandon();

 private:
  void check_ours() const;
  void finish_interrupted_commit();
  void remove_old(const std::filesystem::path& path, const KeepGoing& keep_going);
  void let_go();

  BookPaths paths_;
  const std::vector<ChapterLink>& chapters_;
  const ChapterFilePlacing& placing_;
  const FileFlushing& flushing_;
  std::ostream& errors_;
  bool had_earlier_ = false;
  std::optional<FolderLock> lock_;
  std::vector<std::filesystem::path> set_aside_;
  std::optional<EarlierChapters> earlier_;
  std::optional<ChapterJournal> journal_;
  std::vector<bool> kept_;
  std::size_t taken_ = 0;
  // Chapters whose earlier file could not be taken: while one is not in the
  // work folder, the earlier files are kept for a later run.
  std::vector<int> not_taken_;
  bool lost_if_removed() const;
  bool ended_ = false;
};

}  // namespace bookspider
