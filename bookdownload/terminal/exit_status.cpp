#include "bookdownload/terminal/exit_status.h"

namespace bookdownload {

ExitStatus exit_status_of(const bookspider::DownloadReport& report) {
  if (report.folder_busy) return exit_book_busy;
  if (report.folder_not_ours) return exit_folder_not_ours;
  if (!report.book_written) return exit_no_book;
  if (!report.missing.empty()) return exit_chapters_missing;
  return exit_success;
}

}  // namespace bookdownload
