/*
 * Runs a program to its end or to a time limit and gathers its output, and looks programs up in a
 * list of folders. run_process spawns the child with its output and errors on two pipes, drains
 * both together and then reaps it. One deadline, fixed before the spawn, covers the reading and
 * the wait that follows. The pipe and file-action wrappers release what they hold on exceptions
 * too.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsite {
namespace {

// Both ends of a pipe, closed on destruction.
class Pipe {
 public:
  Pipe() {
    // Close-on-exec keeps these descriptors out of the child; the copies that dup2 puts on 1 and 2
    // do not carry the flag and survive the exec.
    if (::pipe2(ends_.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
  }
  ~Pipe() {
    close_write();
    if (ends_[0] >= 0) ::close(ends_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_write() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    // Marks the end as closed, so that the destructor's call does not close a number that may have
    // been reused since.
    ends_[1] = -1;
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

// posix_spawn's file actions, destroyed with the object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::string command_text(const std::vector<std::string>& argv) {
  std::ostringstream text;
  for (const std::string& word : argv) text << (text.tellp() > 0 ? " " : "") << word;
  return text.str();
}

// Reads both pipes until they close or `deadline` passes; false on the deadline.
bool drain(Pipe& out_pipe, Pipe& err_pipe, ProcessResult& result,
           std::chrono::steady_clock::time_point deadline) {
  // Both pipes are watched at once: reading one to its end first could leave the child blocked on
  // the other once that is full.
  std::array<pollfd, 2> fds{pollfd{out_pipe.read_end(), POLLIN, 0},
                            pollfd{err_pipe.read_end(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.errors};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than 1 ms left already counts as the deadline. Stopping
    // here also keeps a negative timeout, which means no limit, from reaching poll.
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, a hang-up included, because the read returning 0 is what shows
      // the end of the output.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
      }
    }
  }
  return true;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  if (argv.empty()) throw std::invalid_argument("run_process: no program");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Pipe out_pipe, err_pipe;
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out_pipe.write_end(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), err_pipe.write_end(), 2);

  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlives the spawn.
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + command_text(argv) + ": " + std::strerror(spawned));
  }
  // A write end left open here would keep the read ends from ever reporting end of file, and drain
  // would run to the deadline.
  out_pipe.close_write();
  err_pipe.close_write();

  ProcessResult result;
  const bool finished = drain(out_pipe, err_pipe, result, deadline);
  int status = 0;
  // Once the pipes close the child is exiting; it is killed if it is still
  // there at the deadline (or has closed its output without exiting).
  while (true) {
    // Does not block, so the deadline is still checked between the 1 ms sleeps.
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) {
      throw std::runtime_error("waitpid failed for " + command_text(argv));
    }
    if (!finished || std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);  // bounded: SIGKILL cannot be ignored
      result.errors += "\n[killed after " + std::to_string(limit.count()) + " ms]\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string find_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  // Administration tools live in sbin, which a user's PATH often leaves out.
  std::istringstream folders(std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + program;
    // An empty PATH entry is skipped instead of meaning the current folder. The first match wins,
    // so the sbin folders, added last, count only when PATH has none.
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace testsite
