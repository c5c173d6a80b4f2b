#pragma once

#include <filesystem>

namespace bookspider {

// How a commit gets what it wrote onto the disk before it takes the place of
// the reader's files: a file renamed into place before its data reached the
// disk can come back empty after a power cut. The run uses these; a test
// records them. Each throws Error naming the path when the system refuses.
class FileFlushing {
 public:
  virtual ~FileFlushing() = default;
  // The data of one file.
  virtual void flush_file(const std::filesystem::path& file) const;
  // Every file of `folder` and the folder's own entries: the chapters of a
  // run. On Linux one flush of the file system (syncfs) rather than one a
  // file, which costs a disk flush each; on Windows nothing, where no handle
  // of the chapters is at hand and each file would cost its own.
  virtual void flush_files_in(const std::filesystem::path& folder) const;
  // The entries of `folder`: that a rename in it stays done.
  virtual void flush_folder(const std::filesystem::path& folder) const;
};

}  // namespace bookspider
