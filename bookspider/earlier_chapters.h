#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bookspider/book_folder.h"

namespace bookspider {

// Moves the work folder of a run that never ended (stopped, or killed) out
// of the way, to ./<name>/cache.resume.<n>, so a new run can start in an
// empty one and still take what it holds.
void set_aside_unfinished(const BookPaths& paths);

// The folders set aside so far; a run removes them once it has taken what it needs.
std::vector<std::filesystem::path> set_aside_folders(const BookPaths& paths);

// Whether a download of the book keeps chapters with their addresses (a
// finished one, or one that was stopped or killed): then an update can take them.
bool has_recorded_chapters(const BookPaths& paths);

// Chapter files of earlier runs of a book, known by the address they came
// from, that a run can take instead of fetching. Only files named in a
// folder's address record count: a file without one is never guessed at by
// its number.
class EarlierChapters {
 public:
  // `set_aside` are this book's set-aside folders, taken over by the run: their
  // files are moved. `earlier_download` is the cache folder of the book
  // as the reader has it: its files are copied, so it stays as it was.
  EarlierChapters(const std::vector<std::filesystem::path>& set_aside,
                  const std::filesystem::path& earlier_download);

  bool has(const std::string& address) const { return files_.contains(address); }
  bool empty() const { return files_.empty(); }

  // Puts the chapter that came from `address` into `folder` as chapter
  // `number`, whole or not at all; false when no earlier run has it, or
  // when only a copy would do and `copy` is false (a copy takes time; a move
  // does not). Throws when it cannot be moved or copied.
  bool take(const std::string& address, int number, const std::filesystem::path& folder,
            bool copy = true);

 private:
  struct File {
    std::filesystem::path path;
    bool movable;
  };
  void add(const std::filesystem::path& folder, bool movable);

  std::unordered_map<std::string, File> files_;  // by address
};

}  // namespace bookspider
