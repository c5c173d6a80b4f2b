/*
 * Finds the chapter files of a cache folder and reads them. The folder is scanned once into a
 * list, which is sorted after the scan, and the number list is drawn from that same scan.
 */
#include "bookspider/store/chapter_files.h"

#include <algorithm>

#include "bookspider/pages/chapter_file.h"
#include "bookspider/pages/text.h"
#include "bookspider/pages/utf8.h"
#include "bookspider/store/files.h"

namespace bookspider {

std::optional<std::vector<ChapterFile>> chapter_files_in(const std::filesystem::path& cache_path,
                                                         const std::function<bool()>& keep_going) {
  std::vector<ChapterFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(cache_path)) {
    if (keep_going && !keep_going()) return std::nullopt;
    if (!entry.is_regular_file()) continue;
    std::filesystem::path name = entry.path().filename();
    if (const auto number = chapter_number_of(path_text(name))) {
      files.push_back({*number, std::move(name)});
    }
  }
  // ChapterFile compares its number before its name, so 10 comes after 9, where names alone would
  // put "10.txt" first.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<int> chapter_numbers_in(const std::filesystem::path& cache_path) {
  std::vector<int> numbers;
  // Held here: a range over *chapter_files_in(...) would outlive the optional.
  const std::optional<std::vector<ChapterFile>> files = chapter_files_in(cache_path);
  // Without a keep_going the scan cannot be stopped, so the optional holds a list here, if perhaps
  // an empty one.
  for (const ChapterFile& file : *files) numbers.push_back(file.number);
  return numbers;
}

std::string read_chapter_text(const std::filesystem::path& file) {
  const std::string content = read_file(file);
  check_utf8(content, path_text(file));
  return normalize_line_breaks(content);
}

}  // namespace bookspider
