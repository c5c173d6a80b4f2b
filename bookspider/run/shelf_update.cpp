/*
 * Updates one book in its own folder; the chosen formats reach update_in through site.formats,
 * which is overwritten before the call and not put back here.
 */
#include "bookspider/run/shelf_update.h"

#include "bookspider/store/book_rewrite.h"

namespace bookspider {

DownloadReport update_shelf_book(BiQuGe& site, const ShelfBook& book, const std::string& address,
                                 const ProgressObserver& observer,
                                 std::optional<BookFormats> formats) {
  const BookPaths paths = shelf_book_paths(book);
  if (!formats) formats = book_formats_in(paths);
  if (formats) site.formats = *formats;
  return site.update_in(paths, book.info.name, address, observer, book.info.author);
}

}  // namespace bookspider
