#pragma once

#include <stdexcept>

namespace bookdownload {

// A command line that names something that is not there (a channel, a
// channel file that cannot be taken): the command ends with
// exit_bad_arguments and this message, without running.
class BadArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace bookdownload
