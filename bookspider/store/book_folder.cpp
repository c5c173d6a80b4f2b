#include "bookspider/store/book_folder.h"

#include <algorithm>
#include <thread>

#include "bookspider/store/book_merge.h"
#include "bookspider/store/file_system_calls.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

using system_calls::EntryKind;

EntryKind kind_of(const std::filesystem::path& path) {
  std::error_code error;
  const EntryKind kind = system_calls::entry_kind(path, error);
  if (error) throw Error("read " + path_text(path) + ": " + system_calls::describe(error));
  return kind;
}

void remove_file_if_there(const std::filesystem::path& path) {
  if (kind_of(path) != EntryKind::missing) remove_tree(path);
}

std::filesystem::path with_suffix(std::filesystem::path path, std::string_view suffix) {
  path += std::string(suffix);
  return path;
}

}  // namespace

BookFolder::BookFolder(const BookPaths& paths, const std::vector<ChapterLink>& chapters,
                       const ChapterFilePlacing& placing, const FileFlushing& flushing,
                       std::ostream& errors, const std::function<void()>& tell)
    : paths_(paths), chapters_(chapters), placing_(placing), flushing_(flushing),
      errors_(errors), kept_(chapters.size()) {
  EntryKind kind = kind_of(paths_.book_path);
  // A link in the book's place is replaced, never followed: a run writes
  // only inside the working directory.
  if (kind == EntryKind::link) {
    remove_tree(paths_.book_path);
    kind = EntryKind::missing;
  }
  if (kind == EntryKind::file) {
    throw Error(path_text(paths_.book_path) +
                " exists and is not a folder; move it away to download this book");
  }
  had_earlier_ = kind == EntryKind::folder;
  if (had_earlier_) {
    check_ours();
  } else {
    std::error_code error;
    std::filesystem::create_directory(paths_.book_path, error);
    if (error) {
      throw Error("create " + path_text(paths_.book_path) + ": " + system_calls::describe(error));
    }
  }
  if (auto lock = FolderLock::try_take(paths_.lock_file)) lock_.emplace(std::move(*lock));
  if (!lock_) {
    throw BookFolderBusy("another run is downloading into " + path_text(paths_.book_path) +
                         "; nothing was written. Try again when it has ended");
  }
  finish_interrupted_commit();
  set_aside_unfinished(paths_);
  set_aside_ = set_aside_folders(paths_);
  std::filesystem::create_directories(paths_.download_path);
  journal_.emplace(paths_.download_path);
  earlier_.emplace(set_aside_, paths_.cache_path, tell);
}

BookFolder::~BookFolder() {
  if (!ended_) abandon();
}

void BookFolder::check_ours() const {
  for (const auto& entry : std::filesystem::directory_iterator(paths_.book_path)) {
    if (!paths_.written_by_runs(entry.path().filename())) {
      // Files of other names, but a download's own record beside them: the
      // reader put something in the book's folder. Only the run's own names
      // are ever changed there.
      if (has_recorded_chapters(paths_)) return;
      throw NotABookFolder(
          path_text(paths_.book_path) + " holds files that no download of this book wrote (" +
          path_text(entry.path().filename()) +
          "); nothing was written there. Start the program in another folder, or move that folder away");
    }
  }
}

// Each step of commit() is a rename; a run killed between two of them leaves
// both downloads whole, and this finishes the change or takes it back.
void BookFolder::finish_interrupted_commit() {
  const bool old_cache = kind_of(paths_.old_cache_path) == EntryKind::folder;
  const bool cache = kind_of(paths_.cache_path) != EntryKind::missing;
  if (old_cache && cache) {
    // The new chapters were in place: their book files follow them.
    if (kind_of(paths_.new_epub_file) == EntryKind::file) {
      rename_replacing(paths_.new_epub_file, paths_.epub_file);
    }
    if (kind_of(paths_.new_book_file) == EntryKind::file) {
      rename_replacing(paths_.new_book_file, paths_.book_file);
    }
  } else if (old_cache && !cache) {
    rename_replacing(paths_.old_cache_path, paths_.cache_path);
  }
  if (old_cache && kind_of(paths_.old_cache_path) != EntryKind::missing) {
    remove_tree(paths_.old_cache_path);
  }
  for (const auto& stray : {paths_.new_book_file, with_suffix(paths_.new_book_file, ".part"),
                            with_suffix(paths_.book_file, ".part"), paths_.old_book_file,
                            paths_.new_epub_file, with_suffix(paths_.new_epub_file, ".part"),
                            paths_.old_epub_file}) {
    remove_file_if_there(stray);
  }
  const std::string zip_prefix = path_text(paths_.new_epub_file.filename()) + ".part.";
  for (const auto& entry : std::filesystem::directory_iterator(paths_.book_path)) {
    if (is_zip_temporary(path_text(entry.path().filename()), zip_prefix)) {
      remove_file_if_there(entry.path());
    }
  }
}

void BookFolder::keep(const FailedChapter& chapter) {
  kept_.at(static_cast<std::size_t>(chapter.file_name)) = true;
  if (journal_) journal_->add(chapter.file_name, chapter.url);
}

std::vector<FailedChapter> BookFolder::take_earlier(const std::vector<FailedChapter>& list,
                                                    bool copy, const KeepGoing& keep_going) {
  std::vector<FailedChapter> others;
  for (auto chapter = list.begin(); chapter != list.end(); ++chapter) {
    if (keep_going && !keep_going()) {
      others.insert(others.end(), chapter, list.end());
      break;
    }
    try {
      if (earlier_->take(chapter->url, chapter->file_name, paths_.download_path, placing_, copy)) {
        keep(*chapter);
        ++taken_;
        continue;
      }
    } catch (const Error& error) {
      // One file an editor or a scanner holds costs that chapter, not the others.
      if (not_taken_.size() < 3) {
        errors_ << "warning: chapter " << chapter->file_name
                << " of an earlier download could not be taken (" << error.what()
                << "); its file is kept until a run has the chapter" << std::endl;
      }
      not_taken_.push_back(chapter->file_name);
    }
    others.push_back(*chapter);
  }
  return others;
}

std::vector<int> BookFolder::present() const {
  std::vector<int> numbers;
  for (std::size_t number = 0; number < kept_.size(); ++number) {
    if (kept_[number]) numbers.push_back(static_cast<int>(number));
  }
  return numbers;
}

void BookFolder::write_record() {
  journal_.reset();  // closed before the whole record replaces it (Windows renames no open file)
  write_chapter_record(paths_.download_path, chapters_, kept_);
}

void BookFolder::commit(const KeepGoing& keep_going) {
  journal_.reset();
  const bool had_cache = kind_of(paths_.cache_path) != EntryKind::missing;
  // Puts back what the steps so far changed, and says what could not be.
  const auto undo = [&](const Error& cause, bool cache_moved, bool work_moved) {
    std::string message = "the new book could not be put in place: " + std::string(cause.what());
    try {
      if (work_moved) rename_replacing(paths_.cache_path, paths_.download_path);
      if (cache_moved) rename_replacing(paths_.old_cache_path, paths_.cache_path);
      remove_file_if_there(paths_.new_book_file);
      remove_file_if_there(paths_.new_epub_file);
      message += "; the earlier download is kept as it was";
    } catch (const Error& again) {
      message += std::string("; putting the earlier download back failed too (") + again.what() +
                 "): the next download of this book finishes the change";
    }
    ended_ = true;
    let_go();
    throw CommitFailed(message);
  };
  // On the disk before any rename: a power cut after one must not leave
  // the book in place with its data still in memory, lost.
  try {
    flushing_.flush_files_in(paths_.download_path);
    for (const auto& file : {paths_.new_epub_file, paths_.new_book_file}) {
      if (kind_of(file) == EntryKind::file) flushing_.flush_file(file);
    }
  } catch (const Error& error) {
    undo(error, false, false);
  }
  if (had_cache) {
    try {
      rename_replacing(paths_.cache_path, paths_.old_cache_path);
    } catch (const Error& error) {
      undo(error, false, false);
    }
  }
  try {
    rename_replacing(paths_.download_path, paths_.cache_path);
  } catch (const Error& error) {
    undo(error, had_cache, false);
  }
  // Each book file takes its place with the earlier one under a second name:
  // the EPUB's can be put back should the text book not take its place, and
  // the text book's rename frees nothing, so the freeing of a long book's data
  // (200 MB for 20,000 chapters) runs beside the removal of the old chapters.
  // Returns whether the earlier file has its second name; on failure the
  // second name is gone and the earlier file in place.
  const auto replace_keeping_earlier = [](const std::filesystem::path& replacement,
                                          const std::filesystem::path& file,
                                          const std::filesystem::path& earlier) {
    remove_file_if_there(earlier);
    const bool named =
        kind_of(file) == EntryKind::file && !system_calls::link_entry(file, earlier);
    try {
      rename_replacing(replacement, file);
    } catch (const Error&) {
      if (named) remove_file_if_there(earlier);
      throw;
    }
    return named;
  };
  const bool new_epub = kind_of(paths_.new_epub_file) == EntryKind::file;
  bool old_epub_named = false;
  if (new_epub) {
    try {
      old_epub_named =
          replace_keeping_earlier(paths_.new_epub_file, paths_.epub_file, paths_.old_epub_file);
    } catch (const Error& error) {
      undo(error, had_cache, true);
    }
  }
  bool old_book_named = false;
  if (kind_of(paths_.new_book_file) == EntryKind::file) {
    try {
      old_book_named =
          replace_keeping_earlier(paths_.new_book_file, paths_.book_file, paths_.old_book_file);
    } catch (const Error& error) {
      try {
        if (old_epub_named) rename_replacing(paths_.old_epub_file, paths_.epub_file);
        else if (new_epub) remove_file_if_there(paths_.epub_file);
      } catch (const Error&) {
        // The EPUB is then the new one beside the earlier text: both whole.
      }
      undo(error, had_cache, true);
    }
  }
  if (old_epub_named) remove_file_if_there(paths_.old_epub_file);
  ended_ = true;
  try {
    flushing_.flush_folder(paths_.book_path);  // the renames themselves
  } catch (const Error& error) {
    // Every file is whole and in place; only a power cut now could undo a rename.
    errors_ << "warning: " << error.what() << std::endl;
  }
  std::jthread old_book_removal;
  if (old_book_named) {
    old_book_removal = std::jthread([old_book = paths_.old_book_file] {
      std::error_code ignored;  // left for the next run otherwise
      std::filesystem::remove(old_book, ignored);
    });
  }
  // The book is written; what follows only tidies up.
  if (lost_if_removed()) {
    // Earlier chapters that could not be taken stay where a later run finds them.
    try {
      if (had_cache) bookspider::set_aside(paths_, paths_.old_cache_path);
    } catch (const Error& error) {
      errors_ << "warning: " << error.what() << std::endl;
    }
  } else {
    if (had_cache) remove_old(paths_.old_cache_path, keep_going);
    for (const auto& folder : set_aside_) remove_old(folder, keep_going);
  }
  if (old_book_removal.joinable()) old_book_removal.join();  // before another run may come in
  let_go();
}

void BookFolder::remove_old(const std::filesystem::path& path, const KeepGoing& keep_going) {
  try {
    if (!remove_tree(path, keep_going)) {
      errors_ << "note: the run was stopped while it removed " << path_text(path)
              << "; the next download of this book removes the rest" << std::endl;
    }
  } catch (const Error& error) {
    errors_ << "warning: the book is written, but " << error.what()
            << "; the next download of this book removes what is left" << std::endl;
  }
}

void BookFolder::abandon() {
  ended_ = true;
  journal_.reset();
  bool work_has_chapters = true;
  try {
    remove_file_if_there(paths_.new_book_file);
    remove_file_if_there(paths_.new_epub_file);
    work_has_chapters = !chapter_numbers_in(paths_.download_path).empty();
    if (!work_has_chapters) {
      remove_tree(paths_.download_path);
    } else if (!had_earlier_) {
      // A first download that was stopped keeps its chapters as a download.
      rename_replacing(paths_.download_path, paths_.cache_path);
    }
    // What the set-aside runs held for this list now stands in the work folder.
    if (!lost_if_removed()) {
      for (const auto& folder : set_aside_) remove_tree(folder);
    }
  } catch (const Error& error) {
    errors_ << "warning: " << error.what() << std::endl;
  }
  let_go();
  if (!had_earlier_ && !work_has_chapters) {
    // The folder this run made, empty now; a run that came in meanwhile keeps it.
    std::error_code ignored;
    std::filesystem::remove(paths_.book_path, ignored);
  }
}

bool BookFolder::lost_if_removed() const {
  return std::any_of(not_taken_.begin(), not_taken_.end(),
                     [&](int number) { return !kept_.at(static_cast<std::size_t>(number)); });
}

void BookFolder::let_go() { lock_.reset(); }

}  // namespace bookspider
