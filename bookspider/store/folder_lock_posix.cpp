#include "bookspider/store/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bookspider/error.h"
#include "bookspider/store/files.h"

namespace bookspider {

std::optional<FolderLock> FolderLock::try_take(const std::filesystem::path& lock_file) {
  // The holder removes the file as it lets go: a lock taken on a file that
  // was removed meanwhile guards nothing, so it is taken again on the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("create " + path_text(lock_file) + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      ::close(fd);
      if (reason == EWOULDBLOCK) return std::nullopt;
      throw Error("lock " + path_text(lock_file) + ": " + std::strerror(reason));
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(lock_file.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return FolderLock(lock_file, fd);
    }
    ::close(fd);
  }
  throw Error("lock " + path_text(lock_file) + ": the file keeps being replaced");
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FolderLock::~FolderLock() {
  if (handle_ < 0) return;
  ::unlink(path_.c_str());  // before letting go: see try_take
  ::close(static_cast<int>(handle_));
}

}  // namespace bookspider
