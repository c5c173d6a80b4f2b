/*
 * Checks one channel against one book: settles the channel, names it on the output, lets the
 * checker write its report to the same stream, and turns the verdict into the exit status.
 */
#include <string>

#include "bookdownload/terminal/channel_choice.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/run/channel_check.h"

namespace bookdownload {

int check_channel_command(CommandContext& context, const QStringList& arguments) {
  // Indexing is sound only because run_command_line() has held the word count to this command's
  // limits.
  const std::string title = arguments[1].toStdString();
  if (title.empty()) {
    context.errors << "bookdownload check-channel: TITLE is empty; give a book the site has\n";
    return exit_bad_arguments;
  }
  // Throws BadArguments before anything is printed when the choice cannot be met.
  const bookspider::Channel channel =
      chosen_channel(arguments[0].toStdString(), context.built_in_root);
  context.out << "channel " << channel.name << " at " << channel.root << '\n';
  // A book's address is tried without the search.
  const bool whole = is_book_address(title) ? bookspider::check_channel_at(channel, title, context.out)
                                            : bookspider::check_channel(channel, title, context.out);
  context.out << std::flush;
  return whole ? exit_success : exit_error;
}

}  // namespace bookdownload
