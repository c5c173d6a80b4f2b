#pragma once

#include "bookspider/run/download_report.h"

namespace bookdownload {

// The program's exit status on the command line, as --help and the README list them.
enum ExitStatus : int {
  exit_success = 0,           // the command did what it was asked; a download wrote the whole book
  exit_error = 1,             // an error stopped the command (the site, the disk); see standard error
  exit_bad_arguments = 2,     // the command line is wrong, or a TITLE names no single book
  exit_chapters_missing = 3,  // the book was written, but some chapters are missing from it
  // Likewise written in part: learn-channel BOOK_URL TITLE printed the
  // channel file, but without the [search] it was asked for.
  exit_search_missing = exit_chapters_missing,
  exit_no_book = 4,           // no book file was written (an earlier download stays as it was)
  exit_book_busy = 5,         // another run is downloading the book; nothing was written
  exit_folder_not_ours = 6,   // a folder of the book's name holds files no download wrote
  exit_fewer_chapters = 7,    // the list has fewer chapters than the book; nothing was written
  exit_interrupted = 130,     // a second Ctrl+C ended the program at once
};

// The status a finished download ends the program with.
ExitStatus exit_status_of(const bookspider::DownloadReport& report);

// Of the statuses of several books (update --all), the one the program ends
// with: the one that most needs the reader, in the order 130, 1, 4, 5, 6, 7,
// 3, 0 (an error, then a book not written, then one another run held, then a
// folder of the reader's, then a list shorter than the book, then missing
// chapters). A status not in that order (2) counts as 1.
ExitStatus more_urgent(ExitStatus a, ExitStatus b);

}  // namespace bookdownload
