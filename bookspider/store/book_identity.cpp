#include "bookspider/store/book_identity.h"

#include <optional>
#include <string>

#include "bookspider/error.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/earlier_chapters.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

// Folders tried for one name before the run gives up: more books of one
// name than this in one books folder are a loop, not a library.
constexpr int max_numbered_folders = 99;

// An author's name longer than this makes no useful folder name; the
// numbered names do without it.
constexpr std::size_t max_author_bytes = 60;

// Entries of the books folder looked through for the book's own folder: a
// books folder is a shelf, not an archive.
constexpr std::size_t max_listed_entries = 100000;

// What the record in `folder` says of the book of `channel` at `address`.
enum class Holds { unknown, this_book, other_book };

Holds what_folder_holds(const std::filesystem::path& folder, std::string_view channel,
                        std::string_view address) {
  std::optional<BookInfo> info;
  try {
    info = read_book_info(folder);
  } catch (const Error&) {
    return Holds::unknown;  // the run warns of it when it reads the record itself
  }
  if (!info || info->address.empty()) return Holds::unknown;
  // A record from before channels were named came from the built-in site.
  if (!info->channel.empty() && !channel.empty() && info->channel != channel) {
    return Holds::other_book;
  }
  return address_path(info->address) == address_path(address) ? Holds::this_book
                                                              : Holds::other_book;
}

// A folder of the books folder whose name starts with `stem` and whose record
// names the book: where an earlier download of it went, whatever its
// author was said to be then.
std::optional<std::filesystem::path> folder_holding(const std::filesystem::path& books_folder,
                                                    std::string_view stem, std::string_view channel,
                                                    std::string_view address) {
  std::error_code error;
  std::filesystem::directory_iterator entries(books_folder, error), end;
  for (std::size_t seen = 0; !error && entries != end && seen < max_listed_entries;
       entries.increment(error), ++seen) {
    const std::filesystem::path& folder = entries->path();
    const std::string name = path_text(folder.filename());
    if (name.size() == stem.size() || !name.starts_with(stem)) continue;
    std::error_code kind_error;
    if (!entries->is_directory(kind_error) || entries->is_symlink(kind_error)) continue;
    if (what_folder_holds(folder, channel, address) == Holds::this_book) return folder;
  }
  return std::nullopt;
}

}  // namespace

bool holds_other_book(const std::filesystem::path& folder, std::string_view channel,
                      std::string_view address) {
  return what_folder_holds(folder, channel, address) == Holds::other_book;
}

BookPaths paths_for_book(std::string_view book_name, std::string_view author,
                         std::string_view channel, std::string_view address,
                         const std::filesystem::path& books_folder) {
  const auto free_for_book = [&](const BookPaths& paths) {
    return !holds_other_book(paths.book_path, channel, address);
  };
  const BookPaths named = BookPaths::for_book(book_name, books_folder);
  if (free_for_book(named)) return named;
  std::string stem = safe_folder_name(book_name);
  if (const auto own = folder_holding(books_folder, stem, channel, address)) {
    return BookPaths::for_book(path_text(own->filename()), books_folder);
  }
  if (!author.empty() && author.size() <= max_author_bytes) {
    stem = safe_folder_name(stem, "（" + std::string(author) + "）");
    const BookPaths with_author = BookPaths::for_book(stem, books_folder);
    if (free_for_book(with_author)) return with_author;
  }
  for (int number = 2; number <= max_numbered_folders; ++number) {
    const BookPaths numbered =
        BookPaths::for_book(safe_folder_name(stem, std::to_string(number)), books_folder);
    if (free_for_book(numbered)) return numbered;
  }
  throw Error("the folders for " + std::string(book_name) + " in " + path_text(books_folder) +
              ", " + path_text(named.book_path.filename()) + " and " + stem + "2 to " + stem +
              std::to_string(max_numbered_folders) +
              ", all hold other books of that name; move some of them away to download this one");
}

}  // namespace bookspider
