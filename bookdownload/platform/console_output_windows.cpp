#include <windows.h>

#include <cstdio>
#include <iostream>

#include "bookdownload/platform/console_output.h"

namespace bookdownload {
namespace {

// A window program starts with no standard stream unless its starter passed
// one (a redirection); only the missing ones are pointed at the console.
void reopen_on_console(FILE* stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && _fileno(stream) >= 0) return;
  if (!std::freopen("CONOUT$", "w", stream)) return;
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

ConsoleOutput::ConsoleOutput() {
  // The console program (bookdownload.com) has its console already; the
  // window program takes its starter's, if any (none when started from Explorer).
  if (GetConsoleWindow() == nullptr && !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  reopen_on_console(stdout, STD_OUTPUT_HANDLE);
  reopen_on_console(stderr, STD_ERROR_HANDLE);
  std::cout.clear();
  std::cerr.clear();
  // The reports are UTF-8; the console's own code page (936, 437, …) would
  // show them as mojibake.
  const UINT previous = GetConsoleOutputCP();
  if (previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) previous_code_page_ = previous;
}

ConsoleOutput::~ConsoleOutput() {
  std::cout.flush();
  std::cerr.flush();
  if (previous_code_page_ != 0) SetConsoleOutputCP(previous_code_page_);
}

}  // namespace bookdownload
