#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/store/book_formats.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/chapter_files.h"

namespace bookspider {

// The book files the book's folder holds: its text file, its EPUB, or both;
// nothing when it holds neither.
std::optional<BookFormats> book_formats_in(const BookPaths& paths);

// An EPUB's cover picture.
struct BookCover {
  std::string image;       // the picture's bytes
  std::string media_type;  // "image/jpeg", "image/png" ...
};

// The cover of the EPUB at `epub_file`; nothing when it has none, or when
// it cannot be read (a book rewritten from it then has none either).
std::optional<BookCover> cover_of(const std::filesystem::path& epub_file);

// Writes the book from the chapter files of `cache_path` as `formats` asks:
// the text file at `new_txt`, the EPUB (with `info`'s title, author and
// address, and `cover` when there is one) at `new_epub`, each `convert`ed.
// False when `keep_going` stopped it. Throws Error when a chapter cannot be
// read or a file cannot be written.
bool write_book_files(const std::filesystem::path& cache_path, const std::filesystem::path& new_txt,
                      const std::filesystem::path& new_epub, BookFormats formats,
                      const BookInfo& info, const std::optional<BookCover>& cover = {},
                      const std::function<bool()>& keep_going = {},
                      const TextConversion& convert = {});

// Writes the book `book_name` of `books_folder` again in the characters
// `script` names (chinese_script.h; "" for the text as the site served it),
// from the chapter files its download keeps, without asking any site: its
// text file and its EPUB, whichever the folder holds, each written under its
// temporary name and renamed into place (the EPUB with the cover it had).
// The choice is kept in the book's
// record, so later updates write the book the same way. The chapter files
// are only read. Returns the book files written.
//
// Throws BookFolderBusy (book_folder.h) when another run has the folder,
// and Error, with nothing changed, for a choice that is not one, a book
// without downloaded chapters or without a book file, or a download that
// was interrupted while it put its book in place.
std::vector<std::filesystem::path> rewrite_book(std::string_view book_name,
                                                const std::filesystem::path& books_folder,
                                                std::string_view script,
                                                const std::filesystem::path& tables_folder = {});

}  // namespace bookspider
