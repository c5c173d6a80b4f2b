#include "bookspider/store/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "bookspider/error.h"
#include "bookspider/store/file_system_calls.h"

namespace bookspider {
namespace {

[[noreturn]] void fail(std::string_view action, const std::filesystem::path& path) {
  throw Error(std::string(action) + " " + path_text(path) + ": " + std::strerror(errno));
}

using Clock = std::chrono::steady_clock;

// Long enough for a virus scanner to let go of a freshly written file, short
// enough that a reader waits for no explanation.
constexpr auto retry_time = std::chrono::seconds(2);

// Runs `attempt` until it succeeds, fails for good, or `deadline` passes;
// then throws "<what>: <reason>".
template <class Attempt>
void retry_until(Clock::time_point deadline, const std::string& what, Attempt attempt) {
  using std::chrono::milliseconds;
  for (milliseconds pause(10);; pause = std::min(pause * 2, milliseconds(200))) {
    const std::error_code error = attempt();
    if (!error) return;
    if (!system_calls::is_transient(error) || Clock::now() + pause > deadline) {
      std::string message = what + ": " + system_calls::describe(error);
      if (system_calls::is_transient(error)) message += "; another program may hold it open";
      throw Error(message);
    }
    std::this_thread::sleep_for(pause);
  }
}

// False when `keep_going` said no.
bool remove_tree_until(const std::filesystem::path& path, Clock::time_point deadline,
                       const std::function<bool()>& keep_going) {
  if (keep_going && !keep_going()) return false;
  std::error_code error;
  const auto kind = system_calls::entry_kind(path, error);
  if (error) throw Error("remove " + path_text(path) + ": " + system_calls::describe(error));
  if (kind == system_calls::EntryKind::missing) return true;
  if (kind == system_calls::EntryKind::folder) {
    // Listed first, removed after: a folder is not changed while it is read.
    std::vector<std::filesystem::path> children;
    std::filesystem::directory_iterator entries(path, error), end;
    for (; !error && entries != end; entries.increment(error)) children.push_back(entries->path());
    if (error) throw Error("list " + path_text(path) + ": " + system_calls::describe(error));
    for (const auto& child : children) {
      if (!remove_tree_until(child, deadline, keep_going)) return false;
    }
  }
  retry_until(deadline, "remove " + path_text(path), [&] { return system_calls::remove_entry(path); });
  return true;
}

}  // namespace

void remove_tree(const std::filesystem::path& path) {
  remove_tree_until(path, Clock::now() + retry_time, {});
}

bool remove_tree(const std::filesystem::path& path, const std::function<bool()>& keep_going) {
  return remove_tree_until(path, Clock::now() + retry_time, keep_going);
}

void link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A link is made without reading the file: one that cannot be opened (held
  // by another program, or not ours to read) would fail the book's merge
  // later instead of failing here, where only its chapter is lost.
  if (!std::ifstream(from, std::ios::binary)) fail("open", from);
  std::filesystem::path part = to;
  part += ".part";
  std::error_code error;
  std::filesystem::remove(part, error);  // a killed run's; a link cannot replace it
  if (system_calls::link_entry(from, part)) {
    std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      throw Error("copy " + path_text(from) + " to " + path_text(part) + ": " +
                  system_calls::describe(error));
    }
  }
  try {
    rename_replacing(part, to);
  } catch (const Error&) {
    std::filesystem::remove(part, error);
    throw;
  }
}

void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  retry_until(Clock::now() + retry_time, "rename " + path_text(from) + " to " + path_text(to),
              [&] { return system_calls::rename_entry(from, to); });
}

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("open", path);
  // Read in blocks rather than a character at a time: chapters are read by the thousand.
  std::string content;
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    content.append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) fail("read", path);
  return content;
}

namespace {

void write_replacing(const std::filesystem::path& path, std::string_view content, bool flushed) {
  // The temporary name does not end in ".txt", so a folder listing for
  // finished files never takes it.
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::error_code error;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail("create", temporary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
      // A full disk must not leave a stray partial file behind.
      const int reason = errno;
      std::filesystem::remove(temporary, error);
      errno = reason;
      fail("write", temporary);
    }
  }
  try {
    if (flushed) {
      if (const std::error_code failed = system_calls::flush_file(temporary)) {
        throw Error("flush " + path_text(temporary) +
                    " to disk: " + system_calls::describe(failed));
      }
    }
    rename_replacing(temporary, path);
  } catch (const Error&) {
    std::filesystem::remove(temporary, error);
    throw;
  }
  if (!flushed) return;
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (const std::error_code failed = system_calls::flush_folder(folder)) {
    throw Error("flush " + path_text(folder) + " to disk: " + system_calls::describe(failed));
  }
}

}  // namespace

void write_file_replacing(const std::filesystem::path& path, std::string_view content) {
  write_replacing(path, content, false);
}

void write_file_flushed(const std::filesystem::path& path, std::string_view content) {
  write_replacing(path, content, true);
}

}  // namespace bookspider
