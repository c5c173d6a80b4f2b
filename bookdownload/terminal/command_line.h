#pragma once

namespace bookdownload {

// The program started with arguments: runs one command (search, download;
// --help lists them) on the terminal, without a window and without a display,
// and returns the program's exit status (exit_status.h).
int run_command_line(int argc, char** argv);

}  // namespace bookdownload
