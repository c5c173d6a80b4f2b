#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "bookdownload/platform/interrupt_watch.h"
#include "bookdownload/terminal/commands.h"
#include "bookspider/run/download_report.h"
#include "bookspider/store/book_paths.h"

namespace bookdownload {

// One run of a book on the command line: `run` is handed the observer that
// draws the progress line on context.out and stops the run once `interrupt`
// was asked to. While it runs, the site's errors and missing chapters go to
// context.errors and its notes nowhere (the progress line says the passes).
bookspider::DownloadReport run_with_progress(
    CommandContext& context, bookspider::BiQuGe& site, const InterruptWatch& interrupt,
    const std::function<bookspider::DownloadReport(const bookspider::ProgressObserver&)>& run);

// What an update writes when --format did not say: the book files the
// book's folder holds, else the text file.
bookspider::BookFormats formats_for_update(const CommandContext& context,
                                           const bookspider::BookPaths& paths);

// The whole path of `path` as UTF-8, so a script can take the file from any folder.
std::string whole_path_text(const std::filesystem::path& path);

}  // namespace bookdownload
