#pragma once

namespace bookdownload {

// Where the program's reports (errors, missing chapters on standard error)
// go on Windows. The program is a window program there, so Explorer opens no
// console beside it; started from a console, it reports on that console, in
// UTF-8, and gives the console its code page back when it ends. Standard
// streams already redirected (to a file, a pipe) stay as they are. Elsewhere
// the object does nothing.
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
