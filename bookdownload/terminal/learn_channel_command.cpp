/*
 * Learns how to read a site from one book's address and prints the resulting channel file. Both
 * arguments are checked before the site is asked for anything, and learn_book must succeed before
 * its result is handed to learn_site_search. Messages go to the error stream, so the output holds
 * just the file and can be redirected into one.
 */
#include <string>

#include "bookdownload/terminal/channel_choice.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/learn/learned_channel_file.h"
#include "bookspider/learn/site_learning.h"

namespace bookdownload {

int learn_channel_command(CommandContext& context, const QStringList& arguments) {
  const std::string url = arguments.front().toStdString();
  if (!is_book_address(url)) {
    context.errors << "bookdownload learn-channel: " << url
                   << " is no http:// or https:// address; give a book's chapter list page\n";
    return exit_bad_arguments;
  }
  // Trimmed, so a TITLE of blanks counts as empty and is refused below; the argument count tells
  // it from a TITLE left out.
  const std::string title = arguments.size() > 1 ? arguments.at(1).trimmed().toStdString() : "";
  if (arguments.size() > 1 && title.empty()) {
    context.errors << "bookdownload learn-channel: the TITLE is empty; give the book's title, "
                      "or leave it out to learn the book's pages alone\n";
    return exit_bad_arguments;
  }
  const bookspider::LearnedBook learned = bookspider::learn_book(context.site, url);
  if (!learned.learned()) {
    context.errors << "bookdownload learn-channel: what could not be decided:\n";
    for (const std::string& reason : learned.undecided) context.errors << "  " << reason << '\n';
    context.errors << "Write a channel file for the site by hand (channels/biquge.toml is the "
                      "example) and try it with check-channel.\n";
    return exit_error;
  }
  // Without a title there is nothing to try a search with, so a file without one is full success
  // here.
  if (arguments.size() < 2) {
    context.out << bookspider::learned_channel_file(learned, url) << std::flush;
    return exit_success;
  }
  const bookspider::LearnedSearch search =
      bookspider::learn_site_search(context.site, learned, url, title);
  context.out << bookspider::learned_channel_file(learned, url, &search, title) << std::flush;
  if (!search.found()) {
    // The file reads the book by its address all the same: said, and a status of its own.
    context.errors << "bookdownload learn-channel: the file has no [search]: " << search.undecided
                   << '\n';
    return exit_search_missing;
  }
  return exit_success;
}

}  // namespace bookdownload
