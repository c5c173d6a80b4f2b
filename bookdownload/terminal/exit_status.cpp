/*
 * Turns the outcome of one download into an exit status, and reduces the statuses of several books
 * to one by ranking them in pairs.
 */
#include "bookdownload/terminal/exit_status.h"

namespace bookdownload {

// The refusals come before book_written, so that each keeps its own status instead of the general
// 4.
ExitStatus exit_status_of(const bookspider::DownloadReport& report) {
  if (report.folder_busy) return exit_book_busy;
  if (report.folder_not_ours) return exit_folder_not_ours;
  if (report.fewer_chapters) return exit_fewer_chapters;
  if (!report.book_written) return exit_no_book;
  if (!report.missing.empty()) return exit_chapters_missing;
  return exit_success;
}

ExitStatus more_urgent(ExitStatus a, ExitStatus b) {
  const auto urgency = [](ExitStatus status) {
    switch (status) {
      case exit_success: return 0;
      case exit_chapters_missing: return 1;
      case exit_fewer_chapters: return 2;
      case exit_folder_not_ours: return 3;
      case exit_book_busy: return 4;
      case exit_no_book: return 5;
      case exit_interrupted: return 7;
      default: return 6;  // exit_error, exit_bad_arguments
    }
  };
  const auto as_said = [](ExitStatus status) {
    return status == exit_bad_arguments ? exit_error : status;
  };
  // A tie keeps a. For example, 3 and 2 rank 1 and 6, so 2 wins and is returned as 1.
  return urgency(b) > urgency(a) ? as_said(b) : as_said(a);
}

}  // namespace bookdownload
