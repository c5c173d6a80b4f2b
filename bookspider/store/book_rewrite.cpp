/*
 * Writes a book's text file and EPUB anew from the chapter files already in its folder, converted
 * to the characters the caller chooses. Under the folder's lock, rewrite_book finds which book
 * files there are, takes the cover out of the present EPUB and has write_book_files build new
 * files beside the old ones. These are flushed, the record is written, and only then do the
 * renames put them in place.
 */
#include "bookspider/store/book_rewrite.h"

#include <zip.h>

#include <memory>
#include <string>

#include "bookspider/error.h"
#include "bookspider/pages/image_type.h"
#include "bookspider/store/book_folder.h"
#include "bookspider/store/book_merge.h"
#include "bookspider/store/chinese_script.h"
#include "bookspider/store/epub_file.h"
#include "bookspider/store/file_flushing.h"
#include "bookspider/store/files.h"
#include "bookspider/store/folder_lock.h"
#include "bookspider/store/temporary_file.h"

namespace bookspider {
namespace {

// A check that fails reads as "no file" instead of throwing.
bool is_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// A cover larger than this is none: a download takes none larger.
constexpr zip_uint64_t max_cover_bytes = zip_uint64_t{8} << 20;

// Closes the archive without writing anything back to it, which is enough for one opened only to
// be read.
struct ArchiveClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

}  // namespace

std::optional<BookFormats> book_formats_in(const BookPaths& paths) {
  const bool txt = is_file(paths.book_file);
  const bool epub = is_file(paths.epub_file);
  if (txt && epub) return BookFormats::both;
  if (epub) return BookFormats::epub;
  if (txt) return BookFormats::txt;
  return std::nullopt;
}

// An EPUB that cannot be opened, or a cover that fails a check, gives nothing rather than an
// error, and the book is then written without a cover.
std::optional<BookCover> cover_of(const std::filesystem::path& epub_file) {
  int code = 0;
  const std::unique_ptr<zip_t, ArchiveClose> archive(
      zip_open(path_text(epub_file).c_str(), ZIP_RDONLY, &code));
  if (!archive) return std::nullopt;
  // Where write_epub puts a cover, by its media type (epub_cover_image_name).
  for (const char* name : {"OEBPS/cover.jpg", "OEBPS/cover.png", "OEBPS/cover.gif",
                           "OEBPS/cover.webp"}) {
    const zip_int64_t index = zip_name_locate(archive.get(), name, 0);
    // The first name found decides: when cover.jpg is there but fails a check below, cover.png is
    // not tried.
    if (index < 0) continue;
    zip_stat_t stat;
    // The size means something only when its valid bit is set. It is bounded before the resize
    // below, so an archive cannot ask for more than 8 MiB of memory; exactly 8 MiB still passes.
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || stat.size > max_cover_bytes) {
      return std::nullopt;
    }
    // Declared after the archive and so closed before it on each way out.
    const std::unique_ptr<zip_file_t, EntryClose> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry) return std::nullopt;
    BookCover cover;
    cover.image.resize(static_cast<std::size_t>(stat.size));
    // An error (-1) and an early end of the data both differ from the full size.
    if (zip_fread(entry.get(), cover.image.data(), stat.size) !=
        static_cast<zip_int64_t>(stat.size)) {
      return std::nullopt;
    }
    // Told from the bytes, not from the entry's name.
    cover.media_type = image_media_type(cover.image);
    if (cover.media_type.empty()) return std::nullopt;
    return cover;
  }
  return std::nullopt;
}

// False means the work was stopped. The text file is finished before the EPUB is begun, so new_txt
// may be there whole after a false, and the caller must not put it in place.
bool write_book_files(const std::filesystem::path& cache_path, const std::filesystem::path& new_txt,
                      const std::filesystem::path& new_epub, BookFormats formats,
                      const BookInfo& info, const std::optional<BookCover>& cover,
                      const std::function<bool()>& keep_going, const TextConversion& convert) {
  if (writes_txt(formats) && !merge_chapters(cache_path, new_txt, keep_going, convert)) {
    return false;
  }
  if (writes_epub(formats)) {
    // The script in `info` is not looked at here; the caller passes the `convert` that belongs to
    // it.
    const EpubDetails details{.title = info.name,
                              .author = info.author,
                              .source = info.address,
                              .made = {},
                              .cover_media_type = cover ? cover->media_type : std::string()};
    if (!write_epub(cache_path, new_epub, details,
                    cover ? std::string_view(cover->image) : std::string_view(), keep_going,
                    convert)) {
      return false;
    }
  }
  return true;
}

std::vector<std::filesystem::path> rewrite_book(std::string_view book_name,
                                                const std::filesystem::path& books_folder,
                                                std::string_view script,
                                                const std::filesystem::path& tables_folder) {
  // An unknown choice or tables that cannot be read fail before anything changes.
  const TextConversion convert = chinese_script_conversion(script, tables_folder);
  // Found by name alone, without asking the record which book it is: a book kept in the folder
  // "书2" has to be asked for as "书2".
  const BookPaths paths = BookPaths::for_book(book_name, books_folder);
  std::error_code error;
  if (!std::filesystem::is_directory(paths.cache_path, error)) {
    throw Error(path_text(paths.book_path) + " holds no download of " + std::string(book_name) +
                "; download the book first");
  }
  // Declared before the temporary files below, so it outlives them, and it is held past the last
  // rename.
  const std::optional<FolderLock> lock = FolderLock::try_take(paths.lock_file);
  if (!lock) {
    throw BookFolderBusy("another run is downloading into " + path_text(paths.book_path) +
                         "; nothing was changed. Try again when it has ended");
  }
  // The next run finishes such a download, possibly with book files it had
  // written before: a book written now would be replaced by them.
  if (std::filesystem::exists(paths.old_cache_path, error)) {
    throw Error("a download of " + std::string(book_name) + " was interrupted in " +
                path_text(paths.book_path) + "; update the book once, then convert it");
  }
  // Only the kinds of file the reader already has are written again; a book with just a text file
  // gains no EPUB.
  const std::optional<BookFormats> formats = book_formats_in(paths);
  if (!formats) {
    throw Error(path_text(paths.book_path) + " holds chapters but no book file; update the "
                "book to write one");
  }

  // A book downloaded before records were kept gets one now, with its name.
  BookInfo info =
      read_book_info(paths.book_path).value_or(BookInfo{std::string(book_name), {}, {}, {}, {}});
  info.script = script;
  TemporaryFile new_txt(paths.new_book_file);
  TemporaryFile new_epub(paths.new_epub_file);
  // Read now because the rename below replaces the EPUB it comes from.
  const std::optional<BookCover> cover =
      writes_epub(*formats) ? cover_of(paths.epub_file) : std::nullopt;
  // An exception here leaves before the record or a book file has changed.
  write_book_files(paths.cache_path, new_txt.path(), new_epub.path(), *formats, info, cover, {},
                   convert);
  // On the disk before they take the place of the reader's files.
  const FileFlushing flushing;
  if (writes_epub(*formats)) flushing.flush_file(new_epub.path());
  if (writes_txt(*formats)) flushing.flush_file(new_txt.path());
  // The record first: should a rename fail, the next update writes the book
  // as the record says.
  write_book_info(paths.book_path, info);
  std::vector<std::filesystem::path> written;
  if (writes_epub(*formats)) {
    rename_replacing(new_epub.path(), paths.epub_file);
    // Called only once the rename has succeeded; until then the guard still has charge of the new
    // file.
    new_epub.keep();
    written.push_back(paths.epub_file);
  }
  if (writes_txt(*formats)) {
    rename_replacing(new_txt.path(), paths.book_file);
    new_txt.keep();
    written.push_back(paths.book_file);
  }
  // The renames change the folder's own entries, which flushing the files did not cover, so this
  // comes after the last of them.
  flushing.flush_folder(paths.book_path);
  return written;
}

}  // namespace bookspider
