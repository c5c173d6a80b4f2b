#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/store/chapter_files.h"
#include "bookspider/store/epub_markup.h"

namespace bookspider {

// Writes the chapter files of `cache_path` (as merge_chapters reads them) as
// an EPUB 3 book at `epub_file`: `mimetype` first and stored, then one XHTML
// file a chapter, the contents (nav and NCX), the package and, when
// `cover_image` holds one, the cover. The book is written under a temporary
// name and renamed, so an EPUB is never partly written; each chapter is read
// only while it is written, so memory stays that of a chapter whatever the
// book's length. `convert`, when given, changes titles and text alike.
// `keep_going` is asked between chapters; when it says no, nothing is
// written and nothing is returned. Returns the chapter numbers in the book.
// Throws Error when a chapter cannot be read or the book cannot be written.
std::optional<std::vector<int>> write_epub(const std::filesystem::path& cache_path,
                                           const std::filesystem::path& epub_file,
                                           const EpubDetails& details,
                                           std::string_view cover_image = {},
                                           const std::function<bool()>& keep_going = {},
                                           const TextConversion& convert = {});

}  // namespace bookspider
