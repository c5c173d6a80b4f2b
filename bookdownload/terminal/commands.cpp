#include "bookdownload/terminal/commands.h"

#include <array>

namespace bookdownload {

std::span<const Command> commands() {
  static const std::array<Command, 5> table{{
      {QStringLiteral("search"), QStringLiteral("TITLE"),
       QStringLiteral("the hits, one a line: book name, latest chapter, author, update, "
                      "book link, separated by tabs"),
       1, 1, ChannelUse::chosen, search_command},
      {QStringLiteral("download"), QStringLiteral("NAME BOOK_URL | TITLE"),
       QStringLiteral("downloads a book as search printed it, or the one hit named TITLE, "
                      "into ./NAME/NAME.txt"),
       1, 2, ChannelUse::chosen, download_command},
      {QStringLiteral("update"), QStringLiteral("NAME BOOK_URL | TITLE"),
       QStringLiteral("like download, but takes the chapters an earlier download of the book "
                      "holds and fetches only the others (new chapters, those missing, and "
                      "what a stopped run did not get); without --channel, from the channel the "
                      "book was downloaded from"),
       1, 2, ChannelUse::remembered, update_command},
      {QStringLiteral("channels"), QString(),
       QStringLiteral("the channels there are, one a line: name, root address, channel file "
                      "(none for the built-in one), separated by tabs; files that cannot be "
                      "taken are named on standard error with what is wrong"),
       0, 0, ChannelUse::none, channels_command},
      {QStringLiteral("check-channel"), QStringLiteral("FILE TITLE"),
       QStringLiteral("tries the channel file FILE: searches for TITLE, reads the first hit's "
                      "chapter list and its first chapter, and prints what each expression "
                      "found; status 0 when every one found what it needs, 1 otherwise"),
       2, 2, ChannelUse::none, check_channel_command},
  }};
  return table;
}

}  // namespace bookdownload
