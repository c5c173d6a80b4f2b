/*
 * Gathers the chapter texts in a buffer and writes them in large pieces to a temporary file beside
 * the book. That file takes the book's name only after it has been closed without an error, so a
 * stop or an exception on the way leaves an earlier book file as it was.
 */
#include "bookspider/store/book_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "bookspider/error.h"
#include "bookspider/pages/text.h"
#include "bookspider/store/files.h"
#include "bookspider/store/temporary_file.h"

namespace bookspider {

std::optional<std::vector<int>> merge_chapters(const std::filesystem::path& cache_path,
                                               const std::filesystem::path& book_file,
                                               const std::function<bool()>& keep_going,
                                               const TextConversion& convert) {
  const std::optional<std::vector<ChapterFile>> listed = chapter_files_in(cache_path, keep_going);
  if (!listed) return std::nullopt;
  const std::vector<ChapterFile>& chapters = *listed;
  std::filesystem::path part = book_file;
  // Appended to the whole name: "a.txt.new" gives "a.txt.new.part", a name
  // BookPaths::written_by_runs accepts as a run's own.
  part += ".part";
  TemporaryFile temporary(part);
  {
    std::ofstream book(temporary.path(), std::ios::binary | std::ios::trunc);
    if (!book) throw Error("create " + path_text(temporary.path()) + ": " + std::strerror(errno));
    const auto fail_write = [&] {
      throw Error("write " + path_text(temporary.path()) + ": " + std::strerror(errno));
    };
    // Chapters go out in large writes: each small write past the end of the file
    // makes the kernel clear the rest of a fresh page before the next fills it.
    constexpr std::size_t flush_size = std::size_t{1} << 20;
    // Below flush_size whenever a chapter is added, so it holds less than 1 MiB plus one chapter.
    std::string pending;
    const auto flush = [&] {
      book.write(pending.data(), static_cast<std::streamsize>(pending.size()));
      if (!book) fail_write();
      pending.clear();
    };
    for (const auto& [number, name] : chapters) {
      if (keep_going && !keep_going()) return std::nullopt;
      std::string text = read_chapter_text(cache_path / name);
      if (convert) text = convert(text);
      pending += to_host_line_endings(std::move(text) + "\n");
      if (pending.size() >= flush_size) flush();
    }
    flush();
    // Closing writes out what the stream still buffers, so a full disk may show only here; the
    // check has to come before the rename.
    book.close();
    if (!book) fail_write();
  }
  rename_replacing(temporary.path(), book_file);
  temporary.keep();
  std::vector<int> merged;
  for (const auto& [number, name] : chapters) merged.push_back(number);
  return merged;
}

}  // namespace bookspider
