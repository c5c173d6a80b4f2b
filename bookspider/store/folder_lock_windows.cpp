#include "bookspider/store/folder_lock.h"

#include <windows.h>

#include <utility>

#include "bookspider/error.h"
#include "bookspider/store/file_system_calls.h"
#include "bookspider/store/files.h"

namespace bookspider {

std::optional<FolderLock> FolderLock::try_take(const std::filesystem::path& lock_file) {
  // Removed by the system when the last handle closes, the holder's included
  // when its process is killed.
  const HANDLE file = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A lock file whose holder just let go waits for deletion; the next
    // holder has it open still.
    if (code == ERROR_ACCESS_DENIED) return std::nullopt;
    throw Error("create " + path_text(lock_file) + ": " +
                system_calls::describe({static_cast<int>(code), std::system_category()}));
  }
  OVERLAPPED whole_file{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &whole_file)) {
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return std::nullopt;
    throw Error("lock " + path_text(lock_file) + ": " +
                system_calls::describe({static_cast<int>(code), std::system_category()}));
  }
  return FolderLock(lock_file, reinterpret_cast<std::intptr_t>(file));
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace bookspider
