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
  const bookspider::LearnedBook learned = bookspider::learn_book(context.site, url);
  if (!learned.learned()) {
    context.errors << "bookdownload learn-channel: what could not be decided:\n";
    for (const std::string& reason : learned.undecided) context.errors << "  " << reason << '\n';
    context.errors << "Write a channel file for the site by hand (channels/biquge.toml is the "
                      "example) and try it with check-channel.\n";
    return exit_error;
  }
  context.out << bookspider::learned_channel_file(learned, url) << std::flush;
  return exit_success;
}

}  // namespace bookdownload
