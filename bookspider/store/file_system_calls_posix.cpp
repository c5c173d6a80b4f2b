/*
 * Does the store's disk work on POSIX systems and reports system failures as error codes for the
 * caller to turn into messages. Flushes open a read-only descriptor, sync it and close it on
 * return; the other calls go through std::filesystem. is_transient answers false whatever the
 * error, so a retry loop around these calls gives up at the first failure.
 */
#include "bookspider/store/file_system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace bookspider::system_calls {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(const std::filesystem::path& path, int flags)
      : fd_(::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::error_code fsync_path(const std::filesystem::path& path, int flags) {
  const Descriptor file(path, flags);
  if (file.get() < 0) return last_error();
  // The result is built before file is destroyed, so the close in its destructor cannot change the
  // errno reported here.
  return ::fsync(file.get()) == 0 ? std::error_code() : last_error();
}

}  // namespace

std::error_code flush_file(const std::filesystem::path& path) { return fsync_path(path, 0); }

std::error_code flush_folder(const std::filesystem::path& folder) {
  return fsync_path(folder, O_DIRECTORY);
}

std::error_code flush_files_in(const std::filesystem::path& folder) {
#ifdef __linux__
  // One flush of the whole file system: 20,000 chapter files take one call,
  // not 20,000 disk flushes.
  const Descriptor entries(folder, O_DIRECTORY);
  if (entries.get() < 0) return last_error();
  return ::syncfs(entries.get()) == 0 ? std::error_code() : last_error();
#else
  std::error_code error;
  for (std::filesystem::directory_iterator file(folder, error), end; !error && file != end;
       file.increment(error)) {
    std::error_code kind_error;
    // Passes over subfolders, and an entry whose kind cannot be read is skipped without failing
    // the whole flush.
    if (!file->is_regular_file(kind_error)) continue;
    if ((error = flush_file(file->path()))) return error;
  }
  // The folder comes last, once its files are flushed; a listing that broke off returns its own
  // error instead.
  return error ? error : flush_folder(folder);
#endif
}

EntryKind entry_kind(const std::filesystem::path& path, std::error_code& error) {
  // Looks at the entry itself, so a link to a folder comes back as link and remove_tree does not
  // walk into its target.
  const auto status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    error.clear();  // nothing there is an answer, not a failure
    return EntryKind::missing;
  }
  // The kind means nothing here: callers must check error first.
  if (error) return EntryKind::file;
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return EntryKind::missing;
    case std::filesystem::file_type::directory: return EntryKind::folder;
    case std::filesystem::file_type::symlink: return EntryKind::link;
    default: return EntryKind::file;
  }
}

std::error_code remove_entry(const std::filesystem::path& path) {
  std::error_code error;
  // An entry already gone counts as success; a folder must be empty.
  std::filesystem::remove(path, error);
  return error;
}

std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

std::error_code link_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::create_hard_link(from, to, error);
  return error;
}

// An open file does not stop its removal or replacement here.
bool is_transient(const std::error_code&) { return false; }

std::string describe(const std::error_code& error) { return error.message(); }

}  // namespace bookspider::system_calls
