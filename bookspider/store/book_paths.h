#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bookspider {

// A book name made into one safe folder name: it can name nothing but a
// folder directly inside the working directory, on Linux and Windows alike.
// Readable names, Chinese included, stay as they are; a longer name is cut
// to its whole characters within 200 bytes and 80 UTF-16 units (the second
// bound keeps <name>\<name>.txt within a Windows path's 260 units).
std::string safe_folder_name(std::string_view book_name);

// safe_folder_name of `book_name` followed by `suffix` ("（作者）", "2"),
// the name cut short first so that the whole suffix is kept.
std::string safe_folder_name(std::string_view book_name, std::string_view suffix);

// Where a run keeps a book, in the books folder. These are
// the only names a run writes in the book's folder; anything else there is
// the reader's own and is never touched.
struct BookPaths {
  std::filesystem::path book_path;   // <books>/<name>
  std::filesystem::path cache_path;  // <books>/<name>/cache
  std::filesystem::path book_file;   // <books>/<name>/<name>.txt
  std::filesystem::path epub_file;   // <books>/<name>/<name>.epub
  // <books>/<name>/<name>.epub.new: the new EPUB until it takes the earlier one's place.
  std::filesystem::path new_epub_file;
  // <books>/<name>/<name>.epub.old: the earlier EPUB's second name while the
  // new one takes its place, for putting it back.
  std::filesystem::path old_epub_file;
  // ./<name>/cache.part: where a run puts its chapters until it has a book
  // to show for them, so that a run that gets nothing leaves an earlier one alone.
  std::filesystem::path download_path;
  // ./<name>/cache.old: the earlier chapters while a new download takes their place.
  std::filesystem::path old_cache_path;
  // ./<name>/<name>.txt.new: the new book until it takes the earlier one's place.
  std::filesystem::path new_book_file;
  // ./<name>/<name>.txt.old: the earlier book's second name while the new one
  // takes its place, removed after.
  std::filesystem::path old_book_file;
  // ./<name>/download.lock: held by the run that has the folder.
  std::filesystem::path lock_file;
  // ./<name>/book.toml: the book's name, channel and address, for updates.
  std::filesystem::path info_file;

  // `books_folder` is "." for the working directory.
  static BookPaths for_book(std::string_view book_name,
                            const std::filesystem::path& books_folder = ".");
  // The paths of the book folder `folder` whose book files are named
  // `file_name` (a safe name): a folder the reader renamed keeps the names
  // its files had.
  static BookPaths in_folder(const std::filesystem::path& folder, std::string_view file_name);

  // Whether `name` is one a run writes directly in the book's folder
  // (cache.resume.<n> included, and the zip library's own temporary name for
  // the EPUB it writes, "<name>.epub.new.part.XXXXXX").
  bool written_by_runs(const std::filesystem::path& name) const;
};

// Whether `name` is the temporary file libzip writes an archive under
// before renaming it to "<archive name>": `archive_name_dot` followed by its
// random suffix.
bool is_zip_temporary(std::string_view name, std::string_view archive_name_dot);

// Folders of unfinished runs set aside are named this, then a number.
inline constexpr std::string_view set_aside_prefix = "cache.resume.";

}  // namespace bookspider
