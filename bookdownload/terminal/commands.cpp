#include "bookdownload/terminal/commands.h"

#include <array>

namespace bookdownload {

std::span<const Command> commands() {
  static const std::array<Command, 3> table{{
      {QStringLiteral("search"), QStringLiteral("TITLE"),
       QStringLiteral("the hits, one a line: book name, latest chapter, author, update, "
                      "book link, separated by tabs"),
       1, 1, search_command},
      {QStringLiteral("download"), QStringLiteral("NAME BOOK_URL | TITLE"),
       QStringLiteral("downloads a book as search printed it, or the one hit named TITLE, "
                      "into ./NAME/NAME.txt"),
       1, 2, download_command},
      {QStringLiteral("update"), QStringLiteral("NAME BOOK_URL | TITLE"),
       QStringLiteral("like download, but takes the chapters an earlier download of the book "
                      "holds and fetches only the others (new chapters, those missing, and "
                      "what a stopped run did not get)"),
       1, 2, update_command},
  }};
  return table;
}

}  // namespace bookdownload
