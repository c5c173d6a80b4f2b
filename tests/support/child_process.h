#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsite {

// What a finished child process left.
struct ProcessResult {
  int exit_code = -1;  // -1 when it was killed by a signal
  std::string out, errors;
};

// Runs `argv` (argv[0] a path, or a name looked up on PATH) with no standard input and waits
// for it, killing it once `limit` passes: a child that hangs must not hang
// the test. Throws std::runtime_error when the program cannot be started.
ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

// The full path of `program` on PATH or in the sbin folders; empty when there is none.
std::string find_program(const std::string& program);

}  // namespace testsite
