/*
 * Describes the commands as data: a row ties the word typed and its help text to the number of
 * arguments allowed, the way the channel and the books folder are used, and the function that does
 * the work. The rows are built once and handed out as a read-only view, so callers share the same
 * table. The argument limits are more than help: functions named here index their arguments
 * without checking the count again, so a limit and its function have to change together.
 */
#include "bookdownload/terminal/commands.h"

#include <array>

namespace bookdownload {

// The name alone does not identify a row: update stands here twice, once for a single book with 1
// to 2 arguments and once with none and all_books set. A lookup that stops at the first row of
// that name would find the single-book one for `update --all`, so it has to compare all_books as
// well.
std::span<const Command> commands() {
  // Built on the first call and kept until the program ends. The 10 must match the rows: one row
  // too many does not compile, while one too few leaves a last row with an empty name and an empty
  // run, which throws when called. Fields are filled by position, and a row that leaves out the
  // last one gets all_books false. The minimums protect the functions: convert reads arguments[0]
  // and arguments[1], so it needs 2, and download and update take the first argument unasked, so
  // they need at least 1.
  static const std::array<Command, 10> table{{
      {QStringLiteral("search"), QStringLiteral("TITLE"),
       QStringLiteral("the hits, one a line: book name, latest chapter, author, update, "
                      "book link, separated by tabs; a site that makes the search wait "
                      "(\"两次搜索的间隔时间不得少于 30 秒\") is waited for once, said on "
                      "standard error"),
       1, 1, ChannelUse::chosen, BookUse::none, search_command},
      {QStringLiteral("download"), QStringLiteral("NAME BOOK_URL | TITLE | BOOK_URL"),
       QStringLiteral("downloads a book as search printed it, or the one hit named TITLE, "
                      "into DIR/NAME/NAME.txt (.epub with --format); a BOOK_URL alone is read "
                      "with the channel of its site, else with what its pages show (no channel "
                      "file needed), the book named as its page names it"),
       1, 2, ChannelUse::chosen, BookUse::writes, download_command},
      {QStringLiteral("update"), QStringLiteral("NAME BOOK_URL | TITLE | BOOK_URL"),
       QStringLiteral("like download, but takes the chapters an earlier download of the book "
                      "holds and fetches only the others (new chapters, those missing, and "
                      "what a stopped run did not get); without --channel, from the channel the "
                      "book was downloaded from (a book read with no channel: its pages "
                      "learned again, a TITLE's from the address its folder keeps); without "
                      "--format, writes the book files its folder holds"),
       1, 2, ChannelUse::remembered, BookUse::writes, update_command},
      {QStringLiteral("update"), QStringLiteral("--all"),
       QStringLiteral("updates every book of the books folder, one after another, each from "
                      "the channel it was downloaded from; one line a book says how it ended, "
                      "and the status is 0 only when every book is whole (below)"),
       0, 0, ChannelUse::none, BookUse::writes, update_all_command, true},
      {QStringLiteral("shelf"), QString(),
       QStringLiteral("the books of the books folder, one a line: name, author, channel, "
                      "chapters, last updated, book file, separated by tabs"),
       0, 0, ChannelUse::none, BookUse::folder, shelf_command},
      {QStringLiteral("convert"), QStringLiteral("NAME s2t|s2twp|s2hk|t2s|none"),
       QStringLiteral("writes the book's files again from its chapter files, without asking "
                      "the site: s2t in traditional characters (s2twp: Taiwan's words, s2hk: "
                      "Hong Kong's forms), t2s in simplified ones, none as the site served it; "
                      "its updates keep the choice"),
       2, 2, ChannelUse::none, BookUse::folder, convert_command},
      {QStringLiteral("channels"), QString(),
       QStringLiteral("the channels there are, one a line: name, root address, channel file "
                      "(none for the built-in one), separated by tabs; files that cannot be "
                      "taken are named on standard error with what is wrong"),
       0, 0, ChannelUse::none, BookUse::none, channels_command},
      {QStringLiteral("check-channel"), QStringLiteral("FILE TITLE | FILE BOOK_URL"),
       QStringLiteral("tries the channel file FILE: searches for TITLE (or takes the book at "
                      "BOOK_URL), reads the first hit's chapter list and its first chapter, and "
                      "prints what each expression found; status 0 when every one found what it "
                      "needs, 1 otherwise"),
       2, 2, ChannelUse::none, BookUse::none, check_channel_command},
      {QStringLiteral("import-sources"), QStringLiteral("FILE.json [--into DIR]"),
       QStringLiteral("turns the book sources of FILE.json (the JSON files reading apps share) "
                      "into channel files in the reader's channels folder, or DIR; prints "
                      "\"导入 N 个书源，M 个无法导入\" and why each of the M cannot be a channel. "
                      "A file of the reader's is never written over: a channel of the same "
                      "name gets a numbered name, and one imported before is left as it is"),
       1, 1, ChannelUse::none, BookUse::none, import_sources_command},
      {QStringLiteral("learn-channel"), QStringLiteral("BOOK_URL [TITLE]"),
       QStringLiteral("reads the book's chapter list and first chapters at BOOK_URL and prints "
                      "a channel file of the expressions found, commented, to save and edit; "
                      "status 1, saying what could not be decided, when the pages do not show it. "
                      "With TITLE (the book's), it also finds the site's search form (on the "
                      "book's page, else the home page), searches for TITLE and learns the "
                      "hits from the book's row, for the file's [search]; when it cannot, the "
                      "file comes without [search], standard error says why, and the status is 3"),
       1, 2, ChannelUse::none, BookUse::none, learn_channel_command},
  }};
  // The array turns into a span, a pointer and a length of 10, with no row copied. That is valid
  // after the return only because the table is static.
  return table;
}

}  // namespace bookdownload
