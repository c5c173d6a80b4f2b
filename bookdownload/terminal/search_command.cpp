#include <string>

#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/terminal/hit_lines.h"
#include "bookspider/pages/printable_text.h"

namespace bookdownload {

std::optional<std::vector<bookspider::BookRecord>> search_site(CommandContext& context,
                                                               const std::string& title) {
  auto hits = context.site.search_book(title);
  const long status = context.site.session.last_status();
  if (hits.empty() && status != 200) {
    context.errors << "bookdownload: the search for " << title << " failed: the site answered "
                   << status << " (" << bookspider::printable_text(context.site.session.last_url())
                   << "); try again later, or check --site or --channel\n";
    return std::nullopt;
  }
  return hits;
}

int search_command(CommandContext& context, const QStringList& arguments) {
  const std::string title = arguments.front().toStdString();
  if (title.empty()) {
    context.errors << "bookdownload search: TITLE is empty; give (part of) a book's name or its author\n";
    return exit_bad_arguments;
  }
  const auto hits = search_site(context, title);
  if (!hits) return exit_error;
  for (const auto& hit : *hits) context.out << hit_line(hit) << '\n';
  context.out << std::flush;
  if (hits->empty()) context.errors << "no book found for " << title << '\n';
  return exit_success;
}

}  // namespace bookdownload
