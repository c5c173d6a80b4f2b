#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "bookspider/run/biquge.h"
#include "bookspider/store/book_formats.h"

namespace bookdownload {

// What a command works with: the site and the two output streams. The
// books folder, the book formats and the character tables are the site's
// (site.books_folder, site.formats, site.script_tables).
struct CommandContext {
  bookspider::BiQuGe& site;  // the chosen channel's site
  std::ostream& out;     // the command's result: hits, progress, the outcome
  std::ostream& errors;  // what went wrong and what to do about it
  bool out_is_terminal;  // progress is redrawn in place only on a terminal
  std::string built_in_root = {};  // where the built-in channel is (the build's root, or --site)
  // --format when given; otherwise a download writes the text file and an
  // update the files the book's folder holds.
  std::optional<bookspider::BookFormats> formats = {};
  // --channel all: search asks every channel at once, not `site` alone.
  bool every_channel = false;
  // --into: the folder import-sources writes channel files into.
  std::optional<std::filesystem::path> into = {};
  // --allow-fewer: a chapter list shorter than the book's folder holds may
  // replace the book (download and update).
  bool allow_fewer = false;
};

// Which channel's site a command asks.
enum class ChannelUse {
  none,        // none through --channel (the command takes its own, or asks no site)
  chosen,      // --channel's, else the built-in one
  remembered,  // --channel's, else the one the book's folder remembers, else the built-in one
};

// What a command does with the books folder (--dir) and the book formats (--format).
enum class BookUse {
  none,      // neither: it writes no book
  folder,    // reads or rewrites books in the books folder
  writes,    // downloads books into the books folder, in the formats chosen
};

// One command of the command line, `bookdownload NAME ARGUMENTS...`. Adding
// a command is adding a row to commands(), with its function.
struct Command {
  QString name;
  QString arguments;  // as --help shows them, e.g. "NAME BOOK_URL"
  QString summary;    // one line for --help
  int min_arguments;
  int max_arguments;
  ChannelUse channel_use;
  BookUse book_use;
  std::function<int(CommandContext&, const QStringList& arguments)> run;
  // The row of `NAME --all`: the command over every book of the books folder.
  bool all_books = false;
};

// Every command, in the order --help lists them.
std::span<const Command> commands();

// The commands' functions; each returns the program's exit status.
int search_command(CommandContext& context, const QStringList& arguments);
int download_command(CommandContext& context, const QStringList& arguments);
int update_command(CommandContext& context, const QStringList& arguments);
int update_all_command(CommandContext& context, const QStringList& arguments);
int shelf_command(CommandContext& context, const QStringList& arguments);
int convert_command(CommandContext& context, const QStringList& arguments);
int channels_command(CommandContext& context, const QStringList& arguments);
int check_channel_command(CommandContext& context, const QStringList& arguments);
int learn_channel_command(CommandContext& context, const QStringList& arguments);
int import_sources_command(CommandContext& context, const QStringList& arguments);

// The word of --channel that asks every channel at once (search only).
inline constexpr const char* every_channel_choice = "all";

// The hits of a search for `title`. A page without hits that the site did
// not answer with 200 (a moved search page, a refusal) is a failed search,
// not a title the site lacks: it is said on context.errors and nothing is returned.
std::optional<std::vector<bookspider::BookRecord>> search_site(CommandContext& context,
                                                               const std::string& title);

// How a download-like command runs the book once its name and address are
// known (and its author, when a search said it): BiQuGe::start, or another
// run of the same shape.
using BookRun = std::function<bookspider::DownloadReport(
    bookspider::BiQuGe&, const std::string& book_name, const std::string& book_url,
    const std::string& author, const bookspider::ProgressObserver& observer)>;

// `NAME BOOK_URL`, or `TITLE` when a search for it has exactly one hit of
// that name: runs the book with a progress line, then says how it ended.
int run_book_command(CommandContext& context, const QStringList& arguments, const BookRun& run);

}  // namespace bookdownload
