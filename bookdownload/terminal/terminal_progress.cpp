#include "bookdownload/terminal/terminal_progress.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "bookdownload/progress_text.h"

namespace bookdownload {
namespace {

// Terminal columns of UTF-8 text: Chinese characters take two. Every
// character outside ASCII is counted as two, which for the progress texts
// (Chinese and digits) is exact and elsewhere errs on the wide side, so the
// redrawn line always covers the old one.
std::size_t columns_of(const std::string& text) {
  std::size_t columns = 0;
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      ++columns;
    } else if ((value & 0xC0) != 0x80) {
      columns += 2;  // the lead byte of a character outside ASCII
    }
  }
  return columns;
}

}  // namespace

bool output_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return ::isatty(STDOUT_FILENO) != 0;
#endif
}

void TerminalProgress::show(const bookspider::DownloadProgress& progress, Clock::time_point now) {
  const std::string text = progress_text(progress).toStdString();
  if (text == last_text_) return;
  if (terminal_) {
    redraw(text);
  } else {
    const bool new_phase = !has_phase_ || progress.phase != last_phase_;
    if (!new_phase && now - last_line_ < std::chrono::seconds(1)) return;
    out_ << text << '\n' << std::flush;
    last_line_ = now;
  }
  last_text_ = text;
  has_phase_ = true;
  last_phase_ = progress.phase;
}

void TerminalProgress::redraw(const std::string& text) {
  const std::size_t columns = columns_of(text);
  out_ << '\r' << text;
  // Spaces over what is left of a longer line drawn before.
  if (columns < drawn_columns_) out_ << std::string(drawn_columns_ - columns, ' ');
  out_ << std::flush;
  drawn_columns_ = columns;  // the spaces are blank already
}

void TerminalProgress::finish() {
  if (terminal_ && drawn_columns_ > 0) out_ << '\n' << std::flush;
  drawn_columns_ = 0;
}

}  // namespace bookdownload
