#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "bookspider/store/chapter_files.h"

namespace bookspider {

// Joins every chapter file of `cache_path`, in ascending chapter number
// whatever order the folder lists them in, into `book_file`: each file's
// text with its line breaks read as LF, then one line break, written with the
// host's line ending. The book is written under a temporary name and renamed,
// so a book file is never partly written. `keep_going` is asked between
// chapters; when it says no, nothing is written and nothing is returned.
// `convert`, when given, changes each chapter's text (the files stay as they
// are). Returns the merged chapter numbers in order. Throws Error when a file
// cannot be read, is not UTF-8, or the book cannot be written.
std::optional<std::vector<int>> merge_chapters(const std::filesystem::path& cache_path,
                                               const std::filesystem::path& book_file,
                                               const std::function<bool()>& keep_going = {},
                                               const TextConversion& convert = {});

}  // namespace bookspider
