#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bookspider/store/book_paths.h"

namespace bookspider {

// Moves the work folder of a run that never ended (stopped, or killed) out
// of the way, to ./<name>/cache.resume.<n>, so a new run can start in an
// empty one and still take what it holds.
void set_aside_unfinished(const BookPaths& paths);

// Moves `folder`, which holds chapters of the book, to the next free
// ./<name>/cache.resume.<n>, where a later run takes what it needs from it.
void set_aside(const BookPaths& paths, const std::filesystem::path& folder);

// The folders set aside so far; a run removes them once it has taken what it needs.
std::vector<std::filesystem::path> set_aside_folders(const BookPaths& paths);

// Whether a download of the book keeps chapters with their addresses (a
// finished one, or one that was stopped or killed): then an update can take them.
bool has_recorded_chapters(const BookPaths& paths);

// An address without its scheme and host ("/book/1/2.html?p=1"): the same
// chapter on a mirror, or on the site after it moved to https or another domain.
std::string_view address_path(std::string_view address);

// How an earlier chapter file gets into a run's folder. The run uses these;
// a test gives faults of its own.
class ChapterFilePlacing {
 public:
  virtual ~ChapterFilePlacing() = default;
  // A file of a set-aside run, which the run takes over.
  virtual void move(const std::filesystem::path& from, const std::filesystem::path& to) const;
  // A file of the download the reader has, which stays as it is.
  virtual void copy(const std::filesystem::path& from, const std::filesystem::path& to) const;
};

// Chapter files of earlier runs of a book, known by the address they came
// from, that a run can take instead of fetching. Only files named in a
// folder's address record count: a file without one is never guessed at by
// its number. An address matches the same address, or failing that one that
// differs only in scheme and host.
class EarlierChapters {
 public:
  // `set_aside` are this book's set-aside folders, taken over by the run: their
  // files are moved. `earlier_download` is the cache folder of the book
  // as the reader has it: its files are copied, so it stays as it was.
  // `tell`, when given, is called between record lines.
  EarlierChapters(const std::vector<std::filesystem::path>& set_aside,
                  const std::filesystem::path& earlier_download,
                  const std::function<void()>& tell = {});

  // Puts the chapter that came from `address` into `folder` as chapter
  // `number`, whole or not at all; false when no earlier run has it, or
  // when only a copy would do and `copy` is false (a copy takes time; a move
  // does not). Throws when it cannot be moved or copied; the file stays
  // where it was, to be tried again.
  bool take(const std::string& address, int number, const std::filesystem::path& folder,
            const ChapterFilePlacing& placing, bool copy = true);

 private:
  struct File {
    std::filesystem::path path;
    bool movable;
  };
  void add(const std::filesystem::path& folder, bool movable, const std::function<void()>& tell);
  std::vector<File>* find(const std::string& address);

  // By address, the newest first; a file is looked at only when taken.
  std::unordered_map<std::string, std::vector<File>> files_;
  // By address_path, for addresses no file has to the letter; "" where two
  // files share a path, which then matches neither.
  std::unordered_map<std::string, std::string> addresses_by_path_;
};

}  // namespace bookspider
