#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bookspider {

// A chapter file of a cache folder: its number and its name only (a whole
// path keeps each of its components apart, some 200 bytes a file, 40 MB for
// a book of 200,000 chapters).
struct ChapterFile {
  int number;
  std::filesystem::path name;
  auto operator<=>(const ChapterFile&) const = default;
};

// The chapter files ("<number>.txt") of `cache_path`, by ascending number
// whatever order the folder lists them in. `keep_going`, when given, is
// asked between entries, as a long book's folder holds thousands; nothing
// when it says stop.
std::optional<std::vector<ChapterFile>> chapter_files_in(
    const std::filesystem::path& cache_path, const std::function<bool()>& keep_going = {});

// The chapter numbers of the chapter files in `cache_path`, ascending.
std::vector<int> chapter_numbers_in(const std::filesystem::path& cache_path);

// A chapter file's text as a book takes it: checked as UTF-8 (Error naming
// the file otherwise), its line breaks read as LF.
std::string read_chapter_text(const std::filesystem::path& file);

// Changes a chapter's text as the reader chose for the book (simplified or
// traditional characters); empty for the text as the site served it.
using TextConversion = std::function<std::string(std::string_view)>;

}  // namespace bookspider
