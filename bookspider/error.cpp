#include "bookspider/error.h"

#include <new>
#include <string_view>
#include <system_error>

#include "bookspider/pages/printable_text.h"
#include "bookspider/stack_trace.h"

namespace bookspider {
namespace {

// A message names site text (a book, an address, a page's words): each of
// its lines printable, the line breaks the message has its own.
std::string printable_lines(std::string_view text) {
  std::string lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines += printable_text(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    lines += '\n';
    start = end + 1;
  }
}

}  // namespace

Error::Error(const std::string& what) : std::runtime_error(what), stack_(capture_stack()) {}

Error::Error(const std::string& what, std::string advice) : Error(what) {
  advice_ = std::move(advice);
}

std::vector<std::string> Error::stack() const { return describe_stack(stack_); }

void report_error(std::ostream& out, const std::exception& error) {
  out << "error: " << printable_lines(error.what()) << '\n';
  if (const auto* ordinary = dynamic_cast<const Error*>(&error)) {
    if (!ordinary->advice().empty()) out << ordinary->advice() << '\n';
    out.flush();
    return;
  }
  // The system's own refusals (a full disk, a file another program holds,
  // no memory left) are part of normal work too, wherever they were raised.
  if (dynamic_cast<const std::system_error*>(&error) || dynamic_cast<const std::bad_alloc*>(&error)) {
    out.flush();
    return;
  }
  out << "This is a fault of the program itself, not of the site or the network: please send "
         "this whole message to the program's developers (这是程序本身的错误，请把这段信息发给开发者).\n";
  const std::vector<std::string> frames = describe_stack(capture_stack());
  if (!frames.empty()) {
    out << "stack trace:\n";
    for (const std::string& frame : frames) out << "  " << frame << '\n';
  }
  out.flush();
}

}  // namespace bookspider
