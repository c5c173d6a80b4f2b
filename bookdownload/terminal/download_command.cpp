#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bookdownload/completion_message.h"
#include "bookdownload/platform/interrupt_watch.h"
#include "bookdownload/terminal/book_run.h"
#include "bookdownload/terminal/channel_choice.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/terminal/hit_lines.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/pages/printable_text.h"
#include "bookspider/store/book_identity.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/book_paths.h"

namespace bookdownload {
namespace {

struct BookChoice {
  std::string name, url;
  std::string author;  // when a search said it
};

// The one hit of a search for `title` that is named exactly `title`; when
// there is none or more than one, says what the reader can do and returns nothing.
std::optional<BookChoice> only_hit_named(CommandContext& context, const std::string& title,
                                         const std::vector<bookspider::BookRecord>& hits) {
  std::vector<const bookspider::BookRecord*> named;
  for (const auto& hit : hits) {
    if (hit.book_name == title) named.push_back(&hit);
  }
  if (named.size() == 1) {
    return BookChoice{named.front()->book_name, named.front()->book_url, named.front()->author};
  }

  if (hits.empty()) {
    context.errors << "bookdownload: no book found for " << title << '\n';
    return std::nullopt;
  }
  context.errors << "bookdownload: " << title
                 << (named.empty() ? " is the name of none of the hits below"
                                   : " is the name of more than one hit below")
                 << "; download one of them by its name and link:\n"
                 << "  bookdownload download NAME BOOK_URL\n\n";
  for (const auto& hit : hits) context.errors << hit_line(hit) << '\n';
  return std::nullopt;
}

// Makes the site read the book at `url` with what its pages show, when its
// channel is one to be learned; the book's name and author as the pages
// name them. Says on errors what could not be decided and returns nothing.
std::optional<bookspider::BookNaming> learn_if_asked(CommandContext& context,
                                                     const std::string& url) {
  if (context.site.channel_name() != bookspider::learned_channel_name) {
    return bookspider::BookNaming{};
  }
  const bookspider::LearnedBook learned = bookspider::learn_book(context.site, url);
  if (!learned.learned()) {
    context.errors << "bookdownload: " << bookspider::undecided_message(learned, url) << '\n';
    return std::nullopt;
  }
  bookspider::read_as_learned(context.site, learned);
  return bookspider::BookNaming{learned.book_name, learned.author};
}

// The book of the folder named `name` in the books folder, at the address
// and by the author its record keeps: as `update NAME BOOK_URL` would name
// it, so that a folder the reader renamed is the one updated. Says on
// errors why there is none.
std::optional<BookChoice> recorded_book(CommandContext& context, const std::string& name) {
  const auto info = bookspider::read_book_info(
      bookspider::BookPaths::for_book(name, context.site.books_folder).book_path);
  if (!info || info->address.empty()) {
    context.errors
        << "bookdownload: the book " << name
        << " keeps no address to read it from; give it: bookdownload update NAME BOOK_URL\n";
    return std::nullopt;
  }
  return BookChoice{name, info->address, info->author};
}

}  // namespace

int run_book_command(CommandContext& context, const QStringList& arguments, const BookRun& run) {
  BookChoice book;
  if (arguments.size() == 2) {
    book = {arguments[0].toStdString(), arguments[1].toStdString(), {}};
    if (book.name.empty() || book.url.empty()) {
      context.errors << "bookdownload: NAME and BOOK_URL must not be empty\n";
      return exit_bad_arguments;
    }
    if (!learn_if_asked(context, book.url)) return exit_error;
  } else if (is_book_address(arguments.front().toStdString())) {
    // The book by its address alone: named as its list page names it.
    book.url = arguments.front().toStdString();
    auto naming = learn_if_asked(context, book.url);
    if (!naming) return exit_error;
    if (naming->name.empty()) naming = bookspider::name_book_at(context.site, book.url);
    if (naming->name.empty()) {
      context.errors << "bookdownload: the page " << book.url
                     << " names no book; give its name: bookdownload download NAME BOOK_URL\n";
      return exit_bad_arguments;
    }
    book.name = std::move(naming->name);
    book.author = std::move(naming->author);
  } else if (context.site.channel_name() == bookspider::learned_channel_name) {
    // A book read with no channel, asked for by its folder's name: its
    // record keeps the address its pages are learned from again (such a
    // channel has no search to find it by).
    auto recorded = recorded_book(context, arguments.front().toStdString());
    if (!recorded) return exit_bad_arguments;
    book = std::move(*recorded);
    auto naming = learn_if_asked(context, book.url);
    if (!naming) return exit_error;
    if (book.author.empty()) book.author = std::move(naming->author);
  } else {
    const std::string title = arguments.front().toStdString();
    if (title.empty()) {
      context.errors << "bookdownload: TITLE is empty\n";
      return exit_bad_arguments;
    }
    const auto hits = search_site(context, title);
    if (!hits) return exit_error;
    auto choice = only_hit_named(context, title, *hits);
    if (!choice) return exit_bad_arguments;
    book = std::move(*choice);
  }

  context.site.allow_fewer = context.allow_fewer;
  bookspider::DownloadReport report;
  {
    const InterruptWatch interrupt(context.errors);
    report = run_with_progress(context, context.site, interrupt,
                               [&](const bookspider::ProgressObserver& observer) {
                                 return run(context.site, book.name, book.url, book.author,
                                            observer);
                               });
  }
  // It may name the book's folder, named after the site's name for the book.
  context.out << bookspider::printable_text(completion_message(report).toStdString()) << '\n';
  if (report.fewer_chapters) {
    context.errors << "bookdownload: to replace the book with the " << report.chapter_count
                   << " chapters listed now, run the command again with --allow-fewer\n";
  }
  if (report.book_written) context.out << "书籍文件：" << whole_path_text(report.book_file) << '\n';
  if (!report.epub_file.empty() && report.epub_file != report.book_file) {
    context.out << "书籍文件：" << whole_path_text(report.epub_file) << '\n';
  }
  context.out << std::flush;
  return exit_status_of(report);
}

int download_command(CommandContext& context, const QStringList& arguments) {
  return run_book_command(context, arguments,
                          [](bookspider::BiQuGe& site, const std::string& book_name,
                             const std::string& book_url, const std::string& author,
                             const bookspider::ProgressObserver& observer) {
                            return site.start(book_name, book_url, observer, author);
                          });
}

int update_command(CommandContext& context, const QStringList& arguments) {
  return run_book_command(
      context, arguments,
      [&](bookspider::BiQuGe& site, const std::string& book_name, const std::string& book_url,
          const std::string& author, const bookspider::ProgressObserver& observer) {
        site.formats = formats_for_update(
            context, bookspider::paths_for_book(book_name, author, site.channel_name(), book_url,
                                                site.books_folder));
        return site.update(book_name, book_url, observer, author);
      });
}

}  // namespace bookdownload
