#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>

namespace bookspider {

// The system's own lock on a file (flock, LockFileEx), held while the object
// lives: a run that is killed lets go with its process, so no lock outlives it.
// The file is removed when the lock is let go.
class FolderLock {
 public:
  // Takes the lock at `lock_file`, creating the file; nothing when another
  // process holds it. Throws Error when the file cannot be made.
  static std::optional<FolderLock> try_take(const std::filesystem::path& lock_file);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  FolderLock(std::filesystem::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}

  std::filesystem::path path_;
  std::intptr_t handle_;  // a descriptor or a HANDLE; -1 once moved from
};

}  // namespace bookspider
