/*
 * Joins the numbered chapter files of a folder onto the end of one book file. The files are listed
 * and sorted first; then each is read, checked and normalised into a buffer that goes out in
 * blocks of at least 1 MiB, with the rest at the end. An error midway leaves the blocks already
 * written in the book file.
 */
#include "bookspider/book_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "bookspider/chapter_file.h"
#include "bookspider/error.h"
#include "bookspider/files.h"
#include "bookspider/text.h"
#include "bookspider/utf8.h"

namespace bookspider {

std::vector<int> merge_chapters(const std::filesystem::path& cache_path,
                                const std::filesystem::path& book_file) {
  std::vector<std::pair<int, std::filesystem::path>> chapters;
  for (const auto& entry : std::filesystem::directory_iterator(cache_path)) {
    if (!entry.is_regular_file()) continue;
    const auto number = chapter_number_of(path_text(entry.path().filename()));
    if (number) chapters.emplace_back(*number, entry.path());
  }
  // Sorts by the number, not by the file name, so chapter 2 comes before chapter 10.
  std::sort(chapters.begin(), chapters.end());

  std::ofstream book(book_file, std::ios::binary | std::ios::app);
  if (!book) throw Error("create " + path_text(book_file) + ": " + std::strerror(errno));
  // Chapters go out in large writes: each small write past the end of the file
  // makes the kernel clear the rest of a fresh page before the next fills it.
  constexpr std::size_t flush_size = std::size_t{1} << 20;
  std::string pending;
  const auto flush = [&] {
    book.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    if (!book) throw Error("write " + path_text(book_file) + ": " + std::strerror(errno));
    pending.clear();
  };
  std::vector<int> merged;
  merged.reserve(chapters.size());
  for (const auto& [number, path] : chapters) {
    const std::string content = read_file(path);
    check_utf8(content, path_text(path));
    pending += to_host_line_endings(normalize_line_breaks(content) + "\n");
    if (pending.size() >= flush_size) flush();
    merged.push_back(number);
  }
  flush();
  // Closing writes out what the stream still buffers, so a full disk may show up no earlier than
  // here.
  book.close();
  if (!book) throw Error("write " + path_text(book_file) + ": " + std::strerror(errno));
  return merged;
}

}  // namespace bookspider
