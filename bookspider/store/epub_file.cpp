#include "bookspider/store/epub_file.h"

#include <zip.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bookspider/error.h"
#include "bookspider/store/deflated_pages.h"
#include "bookspider/store/files.h"
#include "bookspider/store/temporary_file.h"

namespace bookspider {
namespace {

// Text compresses at the fastest level nearly as well as at the default one,
// in a third of the time: the book is written while the reader waits.
constexpr int compression_level = 1;
// Pages made ahead of the one being written: enough to keep the workers
// busy, few enough that memory stays that of a few chapters.
constexpr std::size_t pages_ahead = 32;

unsigned page_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// An entry's bytes as the archive is to hold them.
struct EntryContent {
  std::string bytes;
  // Set when `bytes` are already a raw deflate stream of `size` bytes whose
  // CRC-32 is `crc`: libzip then copies them as they are.
  bool deflated = false;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// What the entries' sources share: the first failure (an exception cannot
// cross libzip's C callbacks), whether the reader stopped the writing, and
// the entry being written with libzip's last error. libzip writes one entry
// at a time, so one of each serves them all and a long book's thousands of
// entries each keep only their sizes.
struct Writing {
  Writing() { zip_error_init(&error); }
  ~Writing() { zip_error_fini(&error); }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;

  std::exception_ptr failure;
  bool stopped = false;
  std::time_t made = std::time(nullptr);
  std::optional<EntryContent> content;
  const void* content_of = nullptr;  // the entry `content` is for
  std::size_t read_at = 0;
  zip_error_t error;
};

// An entry whose content is made only when libzip writes it, and let go once
// written: libzip writes every entry at zip_close, one after the other.
class LazyEntry {
 public:
  LazyEntry(Writing& writing, std::function<EntryContent()> make)
      : writing_(writing), make_(std::move(make)) {}
  LazyEntry(const LazyEntry&) = delete;
  LazyEntry& operator=(const LazyEntry&) = delete;

  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<LazyEntry*>(self)->answer(data, length, command);
  }

 private:
  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_STAT: {
        // Asked again once written, for what it was: the sizes stay when the bytes go.
        if (!made_ && !make()) return -1;
        zip_stat_t* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->mtime = writing_.made;
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        if (stat_.deflated) {
          stat->size = stat_.size;
          stat->comp_size = stat_.bytes_size;
          stat->crc = stat_.crc;
          stat->comp_method = ZIP_CM_DEFLATE;
          stat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        } else {
          stat->size = stat_.bytes_size;
        }
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_OPEN:
        if (!(writing_.content && writing_.content_of == this) && !make()) return -1;
        writing_.read_at = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::string& bytes = writing_.content->bytes;
        const std::size_t left = bytes.size() - writing_.read_at;
        const std::size_t count = length < left ? static_cast<std::size_t>(length) : left;
        std::memcpy(data, bytes.data() + writing_.read_at, count);
        writing_.read_at += count;
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_CLOSE:
        writing_.content.reset();  // a written chapter leaves memory
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&writing_.error, data, length);
      case ZIP_SOURCE_FREE:
        return 0;  // owned by write_epub
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&writing_.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  bool make() {
    try {
      if (writing_.failure || writing_.stopped) {
        zip_error_set(&writing_.error, ZIP_ER_CANCELLED, 0);
        return false;
      }
      const EntryContent& content = writing_.content.emplace(make_());
      writing_.content_of = this;
      stat_ = {content.deflated, content.crc, content.size, content.bytes.size()};
      made_ = true;
      return true;
    } catch (...) {
      writing_.failure = std::current_exception();
      zip_error_set(&writing_.error, ZIP_ER_INTERNAL, 0);
      return false;
    }
  }

  struct Stat {
    bool deflated = false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t bytes_size = 0;
  };

  Writing& writing_;
  std::function<EntryContent()> make_;
  bool made_ = false;
  Stat stat_;
};

class EpubArchive {
 public:
  explicit EpubArchive(const std::filesystem::path& file) : file_(file) {
    int code = 0;
    archive_.reset(zip_open(path_text(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive_) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw Error("create " + path_text(file) + ": " + reason);
    }
  }

  // Adds an entry made when written; `stored` ones are not compressed, and
  // those made deflated are taken as they are.
  void add(const std::string& name, std::function<EntryContent()> make, bool stored = false,
           bool deflated = false) {
    entries_.push_back(std::make_unique<LazyEntry>(writing_, std::move(make)));
    zip_source_t* source = zip_source_function(archive_.get(), &LazyEntry::call,
                                               entries_.back().get());
    if (!source) fail("add " + name);
    const zip_int64_t index =
        zip_file_add(archive_.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      fail("add " + name);
    }
    if (deflated) return;
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_.get(), at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : compression_level) < 0) {
      fail("compress " + name);
    }
  }

  Writing& writing() { return writing_; }

  // Writes every entry; false when the reader stopped it (nothing is then kept).
  bool close() {
    if (zip_close(archive_.get()) == 0) {
      archive_.release();  // zip_close freed it
      return true;
    }
    if (writing_.stopped) return false;
    if (writing_.failure) std::rethrow_exception(writing_.failure);
    fail("write");
    return false;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw Error(what + " " + path_text(file_) + ": " + zip_strerror(archive_.get()));
  }

  std::filesystem::path file_;
  Writing writing_;
  // Declared before the archive, so that they outlive it: its sources point at them.
  std::vector<std::unique_ptr<LazyEntry>> entries_;
  Archive archive_;
};

// Now, as an EPUB's dates are written: "2026-12-17T06:00:00Z".
std::string utc_now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

std::optional<std::vector<int>> write_epub(const std::filesystem::path& cache_path,
                                           const std::filesystem::path& epub_file,
                                           const EpubDetails& details,
                                           std::string_view cover_image,
                                           const std::function<bool()>& keep_going,
                                           const TextConversion& convert) {
  const std::optional<std::vector<ChapterFile>> listed = chapter_files_in(cache_path, keep_going);
  if (!listed) return std::nullopt;
  EpubDetails book = details;
  if (convert) {
    book.title = convert(book.title);
    book.author = convert(book.author);
    book.contents_title = convert(book.contents_title);
  }
  if (cover_image.empty()) book.cover_media_type.clear();
  if (book.made.empty()) book.made = utc_now_text();

  std::filesystem::path part = epub_file;
  part += ".part";
  TemporaryFile temporary(part);
  const std::vector<ChapterFile>& files = *listed;
  std::vector<EpubChapter> contents(files.size());
  {
    // Each chapter page is read, converted, marked up and compressed on the
    // workers; the converter is shared, and not every converter says it may
    // be used from two threads at once.
    std::mutex conversion;
    DeflatedPages pages(
        files.size(),
        [&](std::size_t index, std::string& title) {
          std::string chapter_text = read_chapter_text(cache_path / files[index].name);
          if (convert) {
            const std::lock_guard lock(conversion);
            chapter_text = convert(chapter_text);
          }
          return epub_chapter_xhtml(files[index].number, chapter_text, book.language, &title);
        },
        page_threads(), pages_ahead, compression_level);

    EpubArchive archive(temporary.path());
    Writing& writing = archive.writing();
    std::size_t pages_taken = 0;
    const auto text = [](std::string_view content) {
      return [content = std::string(content)] { return EntryContent{content}; };
    };
    archive.add("mimetype", text(epub_mimetype), true);
    archive.add("META-INF/container.xml", text(epub_container_xml()));
    archive.add("OEBPS/style.css", text(epub_style));
    if (!book.cover_media_type.empty()) {
      archive.add("OEBPS/" + epub_cover_image_name(book), text(cover_image), true);
      archive.add("OEBPS/cover.xhtml", text(epub_cover_xhtml(book)));
    }
    // One closure a chapter, of a reference and an index: small enough to be
    // held inside its std::function, where 20,000 chapters would otherwise
    // cost as many allocations that last until the book is written.
    const auto take_page = [&](std::size_t index) {
      if (keep_going && !keep_going()) {
        writing.stopped = true;
        throw Error("stopped");
      }
      DeflatedPages::Page page = pages.take(index);
      contents[index] = {files[index].number, std::move(page.title)};
      ++pages_taken;
      return EntryContent{std::move(page.deflated), true, page.crc, page.size};
    };
    for (std::size_t index = 0; index < files.size(); ++index) {
      archive.add("OEBPS/" + epub_chapter_name(files[index].number),
                  [&take_page, index] { return take_page(index); }, false, true);
    }
    // Made after the chapters, whose titles they list.
    const auto listing = [&](std::string (*make)(const EpubDetails&,
                                                 const std::vector<EpubChapter>&)) {
      return [&, make] {
        if (pages_taken != files.size()) {
          throw Error("the EPUB's contents were asked for before its chapters were written");
        }
        return EntryContent{make(book, contents)};
      };
    };
    archive.add("OEBPS/nav.xhtml", listing(&epub_navigation));
    archive.add("OEBPS/toc.ncx", listing(&epub_ncx));
    archive.add("OEBPS/content.opf", listing(&epub_package));
    if (!archive.close()) return std::nullopt;
  }
  rename_replacing(temporary.path(), epub_file);
  temporary.keep();
  std::vector<int> numbers;
  for (const ChapterFile& file : files) numbers.push_back(file.number);
  return numbers;
}

}  // namespace bookspider
