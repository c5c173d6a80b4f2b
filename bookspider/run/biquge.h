#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/net/curl_handles.h"
#include "bookspider/channel/channel.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/run/download_progress.h"
#include "bookspider/run/download_report.h"
#include "bookspider/store/book_formats.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/book_rewrite.h"
#include "bookspider/store/earlier_chapters.h"
#include "bookspider/store/file_flushing.h"
#include "bookspider/error.h"
#include "bookspider/net/http_session.h"
#include "bookspider/net/limits.h"
#include "bookspider/run/list_bound.h"
#include "bookspider/records.h"

namespace bookspider {

// Appended to the root address to form the search endpoint.
inline constexpr std::string_view search_path = "modules/article/waps.php";

// The program's link to the novel site: search, chapter list, and the
// concurrent download of a whole book into the working directory.
class BiQuGe {
 public:
  BiQuGe();  // the site root fixed in the build; sends nothing
  // Throws Error when the limits fail check_memory_limits (chapter_download.h).
  explicit BiQuGe(std::string base_url, Limits limits = {});
  // A site described by a channel: its requests, pages, pace and headers.
  // The built-in channel (Channel::built_in) is read as BiQuGe(root) reads.
  // Throws Error as above, or when the channel's expressions do not compile.
  explicit BiQuGe(const Channel& channel, Limits limits = {});

  // The channel's name ("笔趣阁" for the built-in site).
  const std::string& channel_name() const;

  // The hits of one search, in page order; throws Error when the request fails,
  // the page is not valid UTF-8 HTML, or a column has fewer entries than links.
  //
  // A search the site turns away with a page of its own (one that says two
  // searches must be some seconds apart, or holds one of the channel's
  // refusal phrases) is asked once more after the wait the page names, cut
  // to Limits::longest_site_wait (one that names none: a second, as for a
  // 429). The wait is the session's site wait (HttpSession::site_wait_left),
  // told through its wait callback. A second refusal, or a wait that would
  // end past `give_up`, throws Error saying how long the site asked to wait.
  std::vector<BookRecord> search_book(
      const std::string& searchkey,
      std::chrono::steady_clock::time_point give_up = std::chrono::steady_clock::time_point::max());

  // Every `dd` link of a book's chapter list page, in page order, each address
  // being base_url followed by the href as written.
  std::vector<ChapterLink> get_chapter_list(const std::string& book_url);

  // Downloads a book into <books_folder>/<safe book name>/ and joins it into
  // <safe book name>.txt there, or .epub, or both (`formats`), with its
  // characters converted as the book's record asks (book_info.h). `author`,
  // when known, goes into the record and the EPUB. Errors while listing or downloading
  // are reported on standard error; a book folder that cannot be made throws.
  // `observer`, when given, hears how far the run is at least every 100 ms
  // and may stop it.
  //
  // The book's folder holds this book alone: when the folder of its name
  // holds another book (by its record: another channel, or an address of
  // another path), the book is kept in a folder of its own (paths_for_book,
  // book_identity.h), and the report says so.
  //
  // A list of fewer chapters than the book's folder holds writes nothing,
  // unless allow_fewer says it may (DownloadReport::fewer_chapters).
  //
  // Where this run cannot get a chapter that an earlier download of the book
  // holds for the same address (or the same path on another host), the
  // earlier file is taken. An earlier download stays as it was unless this
  // run writes a book. A folder of the book's name that another run holds,
  // or that holds files no run wrote, is left as it is (see DownloadReport).
  DownloadReport start(const std::string& book_name, const std::string& book_url,
                       const ProgressObserver& observer = {}, const std::string& author = {});

  // Like start, but fetches only the chapters that no earlier download of
  // the book holds for their address: new chapters, and those missing
  // before. Chapters a stopped or killed run left whole are taken up too.
  // Chapters are numbered by their place in the list as it is now.
  DownloadReport update(const std::string& book_name, const std::string& book_url,
                        const ProgressObserver& observer = {}, const std::string& author = {});

  // Like update, into the book folder `paths` names whatever its name (a
  // folder of the shelf, which the reader may have renamed): `book_name` is
  // the book's, for its record and its EPUB.
  DownloadReport update_in(const BookPaths& paths, const std::string& book_name,
                           const std::string& book_url, const ProgressObserver& observer = {},
                           const std::string& author = {});

  // Whether the book has a download with chapter addresses that update can take up.
  static bool can_update(const std::string& book_name,
                         const std::filesystem::path& books_folder = ".");
  // Whether the book of `book_name` and `author` at `book_url` has such a
  // download in books_folder: in the folder that holds that book, never one
  // that holds another book of the name.
  bool can_update(const std::string& book_name, const std::string& book_url,
                  const std::string& author) const;

 private:
  DownloadReport download(const BookPaths& paths, const std::string& book_name,
                          const std::string& book_url, const ProgressObserver& observer,
                          const std::string& author, bool take_known_first);
  // A channel's request to the site, tried at its mirrors in turn while
  // the root cannot be reached; `address` starts with the root.
  std::string fetch_from_site(const std::string& address, const std::string* form);
  std::vector<BookRecord> search_once(const std::string& searchkey);
  std::vector<ChapterLink> channel_chapter_list(const std::string& book_url);
  std::string list_page_body(const std::string& address);
  // The cover the list's first page names, for the EPUB; nothing when none
  // is named, or it is not an image, or it cannot be fetched (said on errors).
  std::optional<BookCover> fetch_cover();

  std::string channel_name_;
  std::string cover_address_;  // as the latest list read found it
  std::string list_ip_;        // the address the list's first page came from

  LibraryInit library_init_;  // first member: ready before the session's handle exists

 public:
  std::string base_url;
  // The site's pages as a channel file describes them; null for the built-in
  // site, whose pages the compiled readers read.
  std::shared_ptr<const ChannelPages> pages;
  Limits limits;
  // Where books are kept: "." is the working directory.
  std::filesystem::path books_folder = ".";
  BookFormats formats = BookFormats::txt;
  // Whether a run may replace a book with one of fewer chapters: a list that
  // lost chapters is most often a site's passing fault, so only the reader says so.
  bool allow_fewer = false;
  // Where OpenCC's tables for converting characters are, when not where
  // OpenCC was installed (the Windows program keeps them beside itself).
  std::filesystem::path script_tables;
  HttpSession session;
  std::vector<FailedChapter> failed_url;
  // How chapters of earlier downloads are put into a run's folder.
  std::shared_ptr<const ChapterFilePlacing> file_placing = std::make_shared<ChapterFilePlacing>();
  // How a commit gets the book onto the disk before it takes the reader's
  // book's place.
  std::shared_ptr<const FileFlushing> file_flushing = std::make_shared<FileFlushing>();
  // Where a run's lines go: the note before the retry passes, and the
  // errors, warnings and missing chapters.
  std::reference_wrapper<std::ostream> out = std::cout;
  std::reference_wrapper<std::ostream> errors = std::cerr;
};

}  // namespace bookspider
