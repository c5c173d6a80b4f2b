#pragma once

#include <filesystem>
#include <string_view>

#include "bookspider/store/book_paths.h"

namespace bookspider {

// Which book a book's folder holds, as its record (book.toml) says: the
// channel it came from and the path of its address, so that a mirror or a
// moved site of the same channel gives the same book. Titles repeat across
// sites and authors; a folder named for one never takes in another.

// Whether the record in `folder` names another book than the one of
// `channel` at `address`. No record (a download from before records were
// kept), one without an address, or one that cannot be read, names none.
bool holds_other_book(const std::filesystem::path& folder, std::string_view channel,
                      std::string_view address);

// Where the book `book_name` of `author`, from `channel` at `address`, is
// kept in `books_folder`: the folder of its name, unless that holds another
// book; then the folder whose name starts with its name and whose record
// names this book; else the first of "<name>（<author>）", then that (or,
// without an author, the name) with 2, 3 … after it, that is not there or
// has no record. Throws Error when each of them holds another book.
BookPaths paths_for_book(std::string_view book_name, std::string_view author,
                         std::string_view channel, std::string_view address,
                         const std::filesystem::path& books_folder);

}  // namespace bookspider
