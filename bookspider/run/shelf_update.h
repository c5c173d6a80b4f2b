#pragma once

#include <optional>
#include <string>

#include "bookspider/run/biquge.h"
#include "bookspider/store/book_formats.h"
#include "bookspider/store/shelf.h"

namespace bookspider {

// Updates the book of a shelf folder from `address` (book_address), in that
// folder whatever the reader named it, and in the book files it holds
// (shelf_book_paths): `formats` when given, else the files the folder holds,
// else site.formats. The window's 全部更新 and update --all both update by it.
DownloadReport update_shelf_book(BiQuGe& site, const ShelfBook& book, const std::string& address,
                                 const ProgressObserver& observer = {},
                                 std::optional<BookFormats> formats = {});

}  // namespace bookspider
