#include "bookdownload/terminal/book_run.h"

#include "bookdownload/terminal/terminal_progress.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/book_rewrite.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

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

bookspider::DownloadReport run_with_progress(
    CommandContext& context, bookspider::BiQuGe& site, const InterruptWatch& interrupt,
    const std::function<bookspider::DownloadReport(const bookspider::ProgressObserver&)>& run) {
  // The progress line owns standard output: the run's note before a retry
  // pass would break it, and the line says the pass itself.
  const RunLinesTo lines(site, context.errors);
  TerminalProgress progress(context.out, context.out_is_terminal);
  return run([&](const bookspider::DownloadProgress& now) {
    progress.show(now);
    return interrupt.stop_requested() ? bookspider::RunControl::stop
                                      : bookspider::RunControl::go_on;
  });
}

bookspider::BookFormats formats_for_update(const CommandContext& context,
                                           const bookspider::BookPaths& paths) {
  if (context.formats) return *context.formats;
  return bookspider::book_formats_in(paths).value_or(bookspider::BookFormats::txt);
}

std::string whole_path_text(const std::filesystem::path& path) {
  return bookspider::path_text(std::filesystem::absolute(path).lexically_normal());
}

}  // namespace bookdownload
