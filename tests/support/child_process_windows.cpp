// Child processes are started the POSIX way only; the tests that need one
// (a run inside a mount namespace of its own) skip on Windows before they get here.
#include <stdexcept>

#include "child_process.h"

namespace testsite {

ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds) {
  throw std::runtime_error("cannot start " + (argv.empty() ? std::string("a program") : argv[0]) +
                           ": child processes are started on POSIX systems only");
}

std::string find_program(const std::string&) { return {}; }

}  // namespace testsite
