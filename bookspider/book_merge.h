#pragma once

#include <filesystem>
#include <vector>

namespace bookspider {

// Appends every chapter file of `cache_path` ("<number>.txt"), in ascending
// chapter number whatever order the folder lists them in, to `book_file`:
// each file's text with its line breaks read as LF, then one line break,
// written with the host's line ending. Returns the merged chapter numbers in
// order. Throws Error when a file cannot be read, is not UTF-8, or the book cannot be written.
std::vector<int> merge_chapters(const std::filesystem::path& cache_path,
                                const std::filesystem::path& book_file);

}  // namespace bookspider
