#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bookdownload/terminal/commands.h"
#include "bookdownload/completion_message.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/terminal/hit_lines.h"
#include "bookdownload/platform/interrupt_watch.h"
#include "bookdownload/terminal/terminal_progress.h"

namespace bookdownload {
namespace {

struct BookChoice {
  std::string name, url;
};

// The one hit of a search for `title` that is named exactly `title`; when
// there is none or more than one, says what the reader can do and returns nothing.
std::optional<BookChoice> only_hit_named(CommandContext& context, const std::string& title,
                                         const std::vector<bookspider::BookRecord>& hits) {
  std::vector<const bookspider::BookRecord*> named;
  for (const auto& hit : hits) {
    if (hit.book_name == title) named.push_back(&hit);
  }
  if (named.size() == 1) return BookChoice{named.front()->book_name, named.front()->book_url};

  if (hits.empty()) {
    context.errors << "bookdownload: no book found for " << title << '\n';
    return std::nullopt;
  }
  context.errors << "bookdownload: " << title
                 << (named.empty() ? " is the name of none of the hits below"
                                   : " is the name of more than one hit below")
                 << "; download one of them by its name and link:\n"
                 << "  bookdownload download NAME BOOK_URL\n\n";
  for (const auto& hit : hits) context.errors << hit_line(hit) << '\n';
  return std::nullopt;
}

// Sends a run's lines to `errors` and its notes nowhere while it lives.
class RunLinesTo {
 public:
  RunLinesTo(bookspider::BiQuGe& site, std::ostream& errors)
      : site_(site), out_(site.out), errors_(site.errors) {
    site.out = no_output_;
    site.errors = errors;
  }
  ~RunLinesTo() {
    site_.out = out_;
    site_.errors = errors_;
  }
  RunLinesTo(const RunLinesTo&) = delete;
  RunLinesTo& operator=(const RunLinesTo&) = delete;

 private:
  bookspider::BiQuGe& site_;
  std::ostream no_output_{nullptr};
  const std::reference_wrapper<std::ostream> out_, errors_;
};

}  // namespace

int run_book_command(CommandContext& context, const QStringList& arguments, const BookRun& run) {
  BookChoice book;
  if (arguments.size() == 2) {
    book = {arguments[0].toStdString(), arguments[1].toStdString()};
    if (book.name.empty() || book.url.empty()) {
      context.errors << "bookdownload: NAME and BOOK_URL must not be empty\n";
      return exit_bad_arguments;
    }
  } else {
    const std::string title = arguments.front().toStdString();
    if (title.empty()) {
      context.errors << "bookdownload: TITLE is empty\n";
      return exit_bad_arguments;
    }
    const auto hits = search_site(context, title);
    if (!hits) return exit_error;
    auto choice = only_hit_named(context, title, *hits);
    if (!choice) return exit_bad_arguments;
    book = std::move(*choice);
  }

  bookspider::DownloadReport report;
  {
    // The progress line owns standard output: the run's note before a retry
    // pass would break it, and the line says the pass itself. Its errors
    // and missing chapters go where this command's own go.
    const RunLinesTo lines(context.site, context.errors);
    const InterruptWatch interrupt(context.errors);
    TerminalProgress progress(context.out, context.out_is_terminal);
    report = run(context.site, book.name, book.url, [&](const bookspider::DownloadProgress& now) {
      progress.show(now);
      return interrupt.stop_requested() ? bookspider::RunControl::stop
                                        : bookspider::RunControl::go_on;
    });
  }
  context.out << completion_message(report).toStdString() << '\n';
  if (report.book_written) {
    // The whole path, so a script can take the book from any folder.
    const std::u8string path =
        std::filesystem::absolute(report.book_file).lexically_normal().u8string();
    context.out << "书籍文件：" << std::string(path.begin(), path.end()) << '\n';
  }
  context.out << std::flush;
  return exit_status_of(report);
}

int download_command(CommandContext& context, const QStringList& arguments) {
  return run_book_command(context, arguments, &bookspider::BiQuGe::start);
}

int update_command(CommandContext& context, const QStringList& arguments) {
  return run_book_command(context, arguments, &bookspider::BiQuGe::update);
}

}  // namespace bookdownload
