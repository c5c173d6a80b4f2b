#pragma once

namespace bookdownload {

// Where the program's reports (errors, missing chapters on standard error)
// and its commands' output go on Windows. bookdownload.exe is a window
// program there, so Explorer opens no console beside it; started from a
// console, it reports on that console. bookdownload.com, the same program for
// the console, writes to its own. Both write UTF-8 and give the console its
// code page back when they end. Standard streams already redirected (to a
// file, a pipe) stay as they are. Elsewhere the object does nothing.
class ConsoleOutput {
 public:
  ConsoleOutput();
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

 private:
  unsigned previous_code_page_ = 0;  // 0: nothing to give back
};

}  // namespace bookdownload
