/*
 * Searches the context's site for a title and prints one line per hit on the output stream,
 * keeping messages for the reader on the errors stream.
 */
#include <string>

#include "bookdownload/commands.h"
#include "bookdownload/exit_status.h"
#include "bookdownload/hit_lines.h"

namespace bookdownload {

int search_command(CommandContext& context, const QStringList& arguments) {
  const std::string title = arguments.front().toStdString();
  if (title.empty()) {
    context.errors << "bookdownload search: TITLE is empty; give (part of) a book's name or its author\n";
    return exit_bad_arguments;
  }
  const auto hits = context.site.search_book(title);
  for (const auto& hit : hits) context.out << hit_line(hit) << '\n';
  context.out << std::flush;
  // Finding nothing still returns exit_success; a script sees it as empty output.
  if (hits.empty()) context.errors << "no book found for " << title << '\n';
  return exit_success;
}

}  // namespace bookdownload
