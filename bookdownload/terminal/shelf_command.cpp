/*
 * Lists the books folder, one tab-separated line a book: name, author, channel, chapter count,
 * time of update and book file. read_shelf gathers the books and column_line joins the values. An
 * empty shelf prints nothing and is still a success.
 */
#include <QDateTime>
#include <chrono>
#include <string>
#include <vector>

#include "bookdownload/terminal/book_run.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/terminal/hit_lines.h"
#include "bookspider/channel/channel.h"
#include "bookspider/store/shelf.h"

namespace bookdownload {
namespace {

// A file's time as the reader's clock shows it: "2026-12-17 14:05".
std::string local_time_text(std::filesystem::file_time_type time) {
  // The file clock may count from another epoch than the Unix one fromSecsSinceEpoch expects, so
  // the time is first converted to the system clock.
  const auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return QDateTime::fromSecsSinceEpoch(seconds)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
      .toStdString();
}

}  // namespace

int shelf_command(CommandContext& context, const QStringList& /*arguments*/) {
  // A book without record came from the built-in site: no other could write it.
  const std::string built_in = bookspider::built_in_channel(context.built_in_root).name;
  for (const bookspider::ShelfBook& book : bookspider::read_shelf(context.site.books_folder)) {
    // A missing time or book file is passed as an empty string, not left out, so each line has six
    // columns.
    context.out << column_line({book.info.name, book.info.author,
                                book.info.channel.empty() ? built_in : book.info.channel,
                                std::to_string(book.chapters),
                                book.updated ? local_time_text(*book.updated) : std::string(),
                                book.book_file.empty() ? std::string()
                                                       : whole_path_text(book.book_file)})
                << '\n';
  }
  context.out << std::flush;
  return exit_success;
}

}  // namespace bookdownload
