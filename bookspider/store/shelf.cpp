/*
 * Builds the list of downloaded books from what their folders hold, and counts the listed chapters
 * a book lacks. read_shelf tries book_in on each subfolder, which reads the book's record, settles
 * its name and then asks shelf_book_paths where the chapter and book files are. new_chapter_count
 * starts from the same paths to compare recorded addresses with a current list.
 */
#include "bookspider/store/shelf.h"

#include <algorithm>
#include <unordered_set>

#include "bookspider/store/book_paths.h"
#include "bookspider/store/book_rewrite.h"
#include "bookspider/store/chapter_files.h"
#include "bookspider/store/chapter_record.h"
#include "bookspider/store/earlier_chapters.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

std::optional<ShelfBook> book_in(const std::filesystem::path& folder) {
  const std::string folder_name = path_text(folder.filename());
  // A download names its folder after the book; a folder of another name is not one.
  if (safe_folder_name(folder_name) != folder_name) return std::nullopt;
  ShelfBook book;
  book.folder = folder;
  if (auto info = read_book_info(folder)) {
    book.info = std::move(*info);
    book.has_info = true;
  } else if (!has_recorded_chapters(BookPaths::in_folder(folder, folder_name))) {
    return std::nullopt;
  }
  // Must come before the paths are looked up and the shelf is sorted, as both use this name.
  if (book.info.name.empty()) book.info.name = folder_name;
  const BookPaths paths = shelf_book_paths(book);
  std::error_code error;
  if (std::filesystem::is_directory(paths.cache_path, error)) {
    book.chapters = chapter_numbers_in(paths.cache_path).size();
  }
  // The text file wins, as the loop stops at the first that exists; a time that cannot be read
  // leaves updated empty.
  for (const auto& file : {paths.book_file, paths.epub_file}) {
    if (std::filesystem::is_regular_file(file, error)) {
      book.book_file = file;
      const auto changed = std::filesystem::last_write_time(file, error);
      if (!error) book.updated = changed;
      break;
    }
  }
  return book;
}

}  // namespace

BookPaths shelf_book_paths(const std::filesystem::path& folder, std::string_view recorded_name) {
  const std::string folder_name = path_text(folder.filename());
  BookPaths own = BookPaths::in_folder(folder, folder_name);
  // Files named for the folder win. In a folder renamed from Old to New whose files are still
  // called Old, nothing is found under New, so the recorded name Old is tried; if that finds
  // nothing either, the result is the paths for New.
  if (recorded_name.empty() || book_formats_in(own)) return own;
  BookPaths named = BookPaths::in_folder(folder, safe_folder_name(recorded_name));
  return book_formats_in(named) ? named : own;
}

BookPaths shelf_book_paths(const ShelfBook& book) {
  return shelf_book_paths(book.folder, book.info.name);
}

std::vector<ShelfBook> read_shelf(const std::filesystem::path& books_folder) {
  std::vector<ShelfBook> books;
  std::error_code error;
  if (!std::filesystem::is_directory(books_folder, error)) return books;
  for (const auto& entry : std::filesystem::directory_iterator(books_folder, error)) {
    std::error_code kind_error;
    // is_directory follows links, so a link to a folder has to be ruled out separately.
    if (!entry.is_directory(kind_error) || entry.is_symlink(kind_error)) continue;
    try {
      if (auto book = book_in(entry.path())) books.push_back(std::move(*book));
    } catch (const std::exception&) {
      // A folder that cannot be read is not on the shelf; the others are.
    }
  }
  std::sort(books.begin(), books.end(), [](const ShelfBook& a, const ShelfBook& b) {
    return a.info.name < b.info.name;
  });
  return books;
}

std::size_t new_chapter_count(const ShelfBook& book, const std::vector<ChapterLink>& list) {
  const BookPaths paths = shelf_book_paths(book);
  const ChapterAddresses held = read_chapter_record(paths.cache_path);
  // Holds views, not copies, so held must outlive it.
  std::unordered_set<std::string_view> held_paths;
  for (const auto& [number, address] : held) held_paths.insert(address_path(address));
  std::size_t count = 0;
  for (const ChapterLink& chapter : list) {
    // Counts entries of list, not distinct addresses: with path a held, a list of a, b, b gives 2.
    if (!held_paths.contains(address_path(chapter.chapter_url))) ++count;
  }
  return count;
}

}  // namespace bookspider
